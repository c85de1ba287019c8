#include "tCM_ColorProfile.h"

#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorResource.h"
#include "tCM_IccBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>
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
    return file.commit();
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
