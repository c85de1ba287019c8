#include "tCM_ColorProfile.h"

#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorResource.h"
#include "tCM_IccBytes.h"
#include "tCM_SaveFileCommit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {
tCM_ColorProfileIF* keepIfValid(tCM_ColorProfile_MAX* profile) {
    std::unique_ptr<tCM_ColorProfile_MAX> owned(profile);
    return owned->isValid() ? owned.release() : nullptr;
}

bool writeWhole(const QString& filePath, const QByteArray& bytes) {
    // A new file is written beside the old one and renamed over it, so a failed save leaves the old
    // file as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return tCM_commitSaveFile(file);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Shared behaviour of every ICC profile

QByteArray tCM_ColorProfile::privateData() const {
    QList<QByteArray> parts{QByteArrayLiteral("Tornell")};
    static const char* const signatures[] = {"Exif", "wofl", "targ"};
    for (const char* sig : signatures) {
        QString text;
        const auto tag = eTagID(tCM_IccBytes::be32(sig));
        if (getTextTag(tag, text)) {
            parts.append(QByteArray(sig, 4));
            parts.append(text.toUtf8());
        }
    }
    if (parts.size() < 2)
        return QByteArray();
    return parts.join('\0');
}

bool tCM_ColorProfile::save(const QString& filePath) const {
    if (filePath.isEmpty())
        return false;
    const QString own = path();
    const QFileInfo ownInfo(own);
    if (!own.isEmpty() && ownInfo.exists()) {
        const QFileInfo target(filePath);
        if (target.exists() && target.canonicalFilePath() == ownInfo.canonicalFilePath())
            return true; // saving a file onto itself: it already holds these bytes
        QFile source(own);
        if (!ownInfo.isFile() || !source.open(QIODevice::ReadOnly))
            return false;
        return writeWhole(filePath, source.readAll());
    }
    const QByteArray bytes = buffer();
    if (bytes.isEmpty())
        return false;
    return writeWhole(filePath, bytes);
}

bool tCM_ColorProfile::getColorants(xyzColor* red, xyzColor* green, xyzColor* blue) const {
    if (red && !getXYZTag(tag_rXYZ, *red, nullptr))
        return false;
    if (green && !getXYZTag(tag_gXYZ, *green, nullptr))
        return false;
    if (blue && !getXYZTag(tag_bXYZ, *blue, nullptr))
        return false;
    return true;
}

bool tCM_ColorProfile::getColorants(xyzColor* three) const {
    if (!three)
        return false;
    return getColorants(&three[0], &three[1], &three[2]);
}

bool tCM_ColorProfile::getColorants(double (*m)[3]) const {
    if (!m)
        return false;
    xyzColor c[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    if (!getColorants(c))
        return false;
    for (int col = 0; col < 3; ++col) {
        m[0][col] = c[col].X;
        m[1][col] = c[col].Y;
        m[2][col] = c[col].Z;
    }
    return true;
}

bool tCM_ColorProfile::getTRCs(std::vector<int>* curves, double* gammas, bool* flags1, bool* flags2) const {
    for (int i = 0; i < 3; ++i) {
        if (curves)
            curves[i].clear();
        if (gammas)
            gammas[i] = 0.0;
        if (flags1)
            flags1[i] = false;
        if (flags2)
            flags2[i] = false;
    }
    if (!curves)
        return false;
    return getTRCTag(tag_rTRC, &curves[0], gammas);
}

// ---------------------------------------------------------------------------------------------------
// ICC-only factories

tCM_ColorProfileIF* tCM_ColorProfile::createProfile(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return nullptr;
    return keepIfValid(new tCM_ColorProfile_MAX(bytes));
}

tCM_ColorProfileIF* tCM_ColorProfile::createProfile(const QString& path, bool rewriteAsV43) {
    if (path.isEmpty())
        return nullptr;
    return keepIfValid(new tCM_ColorProfile_MAX(path, rewriteAsV43));
}

tCM_ColorProfileIF* tCM_ColorProfile::createProfile(tCM_ColorResourceIF::eICCProfile profile) {
    if (int(profile) < int(tCM_ColorResourceIF::icc_GenericLab) ||
        int(profile) > int(tCM_ColorResourceIF::icc_WideGamutRGB))
        return nullptr;
    return createProfile(tCM_ColorResource::ICCProfileBuffer(profile));
}

tCM_ColorProfileIF* tCM_ColorProfile::createProfile(const tCM_ColorProfileIF& other) {
    return keepIfValid(new tCM_ColorProfile_MAX(other));
}

void tCM_ColorProfile::setOpenModeReadOnly(bool) {}

// ---------------------------------------------------------------------------------------------------
// Open-profile registry

tCM_ColorProfile::OpenProfileMap*& tCM_ColorProfile::sOpenProfileMap() {
    static OpenProfileMap* map = nullptr;
    return map;
}

void tCM_ColorProfile::addOpenProfile(const QString& path, void* handle, bool readOnly) {
    OpenProfileMap*& map = sOpenProfileMap();
    if (!map) {
        static OpenProfileMap storage;
        map = &storage;
    }
    (*map)[path].append(qMakePair(handle, readOnly));
}

void tCM_ColorProfile::removeOpenProfile(void* handle) {
    OpenProfileMap* map = sOpenProfileMap();
    if (!map)
        return;
    for (auto it = map->begin(); it != map->end();) {
        it->removeIf([handle](const QPair<void*, bool>& p) { return p.first == handle; });
        if (it->isEmpty())
            it = map->erase(it);
        else
            ++it;
    }
}

void tCM_ColorProfile::dumpOpenProfiles() {
    const OpenProfileMap* map = sOpenProfileMap();
    qDebug("tCM_ColorProfile::dumpOpenProfiles - number of different profile paths: %d", map ? int(map->size()) : 0);
    if (!map)
        return;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        qDebug("- %d instance(s) for profile filePath '%s'", int(it->size()), it.key().toUtf8().constData());
        for (const auto& pair : *it)
            qDebug("-- 0x%x %s", unsigned(quintptr(pair.first) & 0xffffffffu),
                   pair.second ? "READ ONLY" : "READ/WRITE");
    }
}

// ---------------------------------------------------------------------------------------------------
// Byte-level helpers. Tags are found through the tag table (never by searching the bytes for a
// signature), and every offset is checked against the bytes before it is used.

namespace {
std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t(3);
}

constexpr std::uint32_t kTypeCurv = tCM_Signature("curv");
constexpr std::uint32_t kTypeMAB = tCM_Signature("mAB ");
constexpr std::uint32_t kTypeMft2 = tCM_Signature("mft2");
constexpr std::uint32_t kTypeDesc = tCM_Signature("desc");
constexpr std::uint32_t kTypeMluc = tCM_Signature("mluc");
} // namespace

bool tCM_ColorProfile::isLutType(QByteArray& bytes) {
    QList<tCM_IccBytes::TagEntry> entries;
    return tCM_IccBytes::tagTable(bytes, &entries) && tCM_IccBytes::findTag(entries, tag_A2B0) >= 0;
}

bool tCM_ColorProfile::dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries, int* bits, bool* flag,
                                     void** curve1, void** curve2, void** curve3) {
    QList<tCM_IccBytes::TagEntry> table;
    if (bytes.isEmpty() || !tCM_IccBytes::tagTable(bytes, &table))
        return false;
    const qsizetype index = tCM_IccBytes::findTag(table, std::uint32_t(tag));
    if (index < 0)
        return false;
    const std::uint64_t start = table[index].offset;
    const std::uint64_t end = start + table[index].size; // inside bytes: checked by tagTable
    const char* d = bytes.constData();
    auto inside = [&](std::uint64_t from, std::uint64_t length) { return from >= start && from + length <= end; };
    if (!inside(start, 12))
        return false;

    const std::uint32_t type = tCM_IccBytes::be32(d + start);
    const int n = static_cast<unsigned char>(d[start + 8]);
    std::uint64_t count = 0;
    std::uint64_t curves[3] = {0, 0, 0}; // offsets of the entries of each input curve
    if (type == kTypeMAB) {
        if (!inside(start, 32))
            return false;
        const std::uint64_t aOffset = tCM_IccBytes::be32(d + start + 28);
        if (aOffset == 0)
            return false;
        // Each curve is a 'curv' of the same length; the next one starts on a 4-byte boundary.
        std::uint64_t curve = start + aOffset;
        for (int i = 0; i < std::min(n, 3); ++i) {
            if (!inside(curve, 12) || tCM_IccBytes::be32(d + curve) != kTypeCurv)
                return false;
            const std::uint64_t c = tCM_IccBytes::be32(d + curve + 8);
            if (i == 0)
                count = c;
            else if (c != count)
                return false;
            if (!inside(curve + 12, 2 * count))
                return false;
            curves[i] = curve + 12;
            curve = align4(curve + 12 + 2 * count);
        }
    } else if (type == kTypeMft2) {
        if (!inside(start, 52))
            return false;
        count = tCM_IccBytes::be16(d + start + 48);
        for (int i = 0; i < std::min(n, 3); ++i) {
            curves[i] = start + 52 + std::uint64_t(i) * 2 * count;
            if (!inside(curves[i], 2 * count))
                return false;
        }
    } else {
        return false;
    }
    if (n < 1)
        return false;

    char* w = bytes.data(); // detaches before pointers into the caller's bytes are handed out
    if (channels)
        *channels = n;
    if (entries)
        *entries = int(count);
    if (bits)
        *bits = 16;
    if (flag)
        *flag = true;
    void** outs[3] = {curve1, curve2, curve3};
    for (int i = 0; i < 3; ++i)
        if (outs[i] && i < n)
            *outs[i] = w + curves[i];
    return true;
}

bool tCM_ColorProfile::setDescription(QByteArray& bytes, const QString& text) {
    QList<tCM_IccBytes::TagEntry> table;
    if (bytes.isEmpty() || !tCM_IccBytes::tagTable(bytes, &table))
        return false;
    const qsizetype index = tCM_IccBytes::findTag(table, tag_desc);
    if (index < 0)
        return false;
    const std::uint64_t offset = table[index].offset;
    const std::uint64_t size = table[index].size;
    if (size < 4)
        return false;
    const std::uint32_t type = tCM_IccBytes::be32(bytes.constData() + offset);
    if (type != kTypeDesc && type != kTypeMluc)
        return false;

    const QByteArray latin1 = text.toLatin1(); // characters outside Latin-1 become '?'
    const std::uint64_t newSize =
        type == kTypeDesc ? std::uint64_t(latin1.size()) + 91 : 2 * std::uint64_t(text.size()) + 28;
    const std::uint64_t oldEnd = std::uint64_t(bytes.size());
    // Data another tag also points at stay where they are, untouched; the new tag goes to the end.
    const bool shared = tCM_IccBytes::isShared(table, index);
    std::uint64_t newOffset = offset;
    std::uint64_t newEnd = oldEnd;
    if (!shared && offset + size == oldEnd)
        newEnd = offset + newSize;
    else if (shared || newSize > size) {
        newOffset = align4(oldEnd); // tag data start on a 4-byte boundary
        newEnd = newOffset + newSize;
    }
    if (newEnd > std::uint64_t(0xffffffffu) || newEnd > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return false;

    if (!shared)
        std::memset(bytes.data() + offset, 0, size_t(size));
    bytes.resize(qsizetype(newEnd), '\0');
    char* tag = bytes.data() + newOffset;
    std::memset(tag, 0, size_t(newSize));
    if (type == kTypeDesc) {
        std::memcpy(tag, "desc", 4);
        tCM_IccBytes::putBe32(tag + 8, std::uint32_t(latin1.size() + 1));
        std::memcpy(tag + 12, latin1.constData(), size_t(latin1.size()));
    } else {
        std::memcpy(tag, "mluc", 4);
        tCM_IccBytes::putBe32(tag + 8, 1);
        tCM_IccBytes::putBe32(tag + 12, 12);
        std::memcpy(tag + 16, "enUS", 4);
        tCM_IccBytes::putBe32(tag + 20, std::uint32_t(2 * text.size()));
        tCM_IccBytes::putBe32(tag + 24, 28);
        for (qsizetype i = 0; i < text.size(); ++i)
            tCM_IccBytes::putBe16(tag + 28 + 2 * i, text.at(i).unicode());
    }
    char* entry = bytes.data() + tCM_IccBytes::kTagTableStart + index * tCM_IccBytes::kTagEntrySize;
    tCM_IccBytes::putBe32(entry + 4, std::uint32_t(newOffset));
    tCM_IccBytes::putBe32(entry + 8, std::uint32_t(newSize));
    tCM_IccBytes::putBe32(bytes.data(), std::uint32_t(bytes.size()));
    return true;
}
