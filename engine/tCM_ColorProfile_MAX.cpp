#include "tCM_ColorProfile_MAX.h"

#include "ICC_ProfileBuffer.h"
#include "tCM_IccBytes.h"
#include "tCM_SaveFileCommit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace {
// Larger files are not taken for ICC profiles: the biggest real LUT profiles are a few megabytes.
constexpr qint64 kMaxProfileFileSize = 256ll * 1024 * 1024;

void silentErrorHandler(cmsContext, cmsUInt32Number, const char*) {}

// The whole file, or empty when it is not a readable regular file of plausible size.
QByteArray readProfileFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxProfileFileSize)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // readAll takes what the file holds; read(limit) would reserve the whole limit for every profile.
    QByteArray bytes = file.readAll();
    if (bytes.size() > kMaxProfileFileSize)
        return QByteArray();
    return bytes;
}

// s15Fixed16Number at p.
double s15Fixed16(const char* p) {
    return double(std::int32_t(tCM_IccBytes::be32(p))) / 65536.0;
}

// Bytes up to the first zero, decoded as UTF-8.
QString utf8UpToZero(const char* p, qsizetype n) {
    qsizetype len = 0;
    while (len < n && p[len] != '\0')
        ++len;
    return QString::fromUtf8(p, len);
}

std::uint32_t typeOf(const QByteArray& raw) {
    return raw.size() >= 8 ? tCM_IccBytes::be32(raw.constData()) : 0;
}

constexpr std::uint32_t kTypeDesc = tCM_Signature("desc");
constexpr std::uint32_t kTypeText = tCM_Signature("text");
constexpr std::uint32_t kTypeMluc = tCM_Signature("mluc");
constexpr std::uint32_t kTypeXYZ = tCM_Signature("XYZ ");
constexpr std::uint32_t kTypeSf32 = tCM_Signature("sf32");
} // namespace

void tCM_ColorProfile_MAX::silenceLittleCMS() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(silentErrorHandler); });
}

tCM_ColorProfile_MAX::tCM_ColorProfile_MAX(const QByteArray& bytes)
    : m_bytes(bytes) {
    if (!m_bytes.isEmpty() && !parse(m_bytes))
        m_bytes.clear();
}

tCM_ColorProfile_MAX::tCM_ColorProfile_MAX(const QString& path, bool rewriteAsV43)
    : m_path(path) {
    const QByteArray bytes = path.isEmpty() ? QByteArray() : readProfileFile(path);
    if (!parse(bytes)) {
        m_path.clear();
        return;
    }
    if (rewriteAsV43) {
        // The header version becomes 4.3 and the file is rewritten with a fresh profile ID.
        cmsSetEncodedICCversion(m_profile, 0x04300000);
        cmsUInt32Number size = 0;
        if (cmsMD5computeID(m_profile) && cmsSaveProfileToMem(m_profile, nullptr, &size) && size > 0) {
            QByteArray out(qsizetype(size), '\0');
            if (cmsSaveProfileToMem(m_profile, out.data(), &size)) {
                QSaveFile file(path);
                if (file.open(QIODevice::WriteOnly) && file.write(out) == out.size())
                    tCM_commitSaveFile(file);
            }
        }
    }
}

tCM_ColorProfile_MAX::tCM_ColorProfile_MAX(const tCM_ColorProfileIF& other) {
    const auto* icc = dynamic_cast<const tCM_ColorProfile_MAX*>(&other);
    if (!icc || !icc->isValid())
        return;
    if (!icc->m_bytes.isEmpty()) {
        tCM_ColorProfile_MAX copy(icc->m_bytes);
        swap(copy);
    } else if (!icc->m_path.isEmpty()) {
        tCM_ColorProfile_MAX copy(icc->m_path, false);
        swap(copy);
    }
}

tCM_ColorProfile_MAX::~tCM_ColorProfile_MAX() {
    if (m_profile)
        cmsCloseProfile(m_profile);
}

bool tCM_ColorProfile_MAX::parse(const QByteArray& bytes) {
    silenceLittleCMS();
    // LittleCMS quietly skips tag entries that lie outside the data; a profile like that is damaged
    // and is refused here instead.
    tCM_IccBytes::Header header;
    if (!tCM_IccBytes::readHeader(bytes, &header))
        return false;
    m_profile = cmsOpenProfileFromMemTHR(nullptr, bytes.constData(), cmsUInt32Number(header.size));
    if (!m_profile)
        return false;
    // A float tag that does not hold what it declares, or asks for more than any real one, is dropped before
    // LittleCMS reads it: the intent is then served by its lookup-table tag, which a version 4 profile carries
    // beside its float tags for every program that reads none. Transforms are made from this handle, and a copy
    // parses its bytes by the same rule.
    for (const std::uint32_t signature : tCM_IccBytes::unusableFloatTags(bytes.constData(), header.size))
        cmsWriteTag(m_profile, cmsTagSignature(signature), nullptr);
    return true;
}

void tCM_ColorProfile_MAX::swap(tCM_ColorProfile_MAX& other) {
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_path, other.m_path);
    std::swap(m_profile, other.m_profile);
}

void swap(tCM_ColorProfile_MAX& a, tCM_ColorProfile_MAX& b) {
    a.swap(b);
}

bool tCM_ColorProfile_MAX::isValid() const {
    return !m_bytes.isEmpty() || !m_path.isEmpty();
}

tCM_ColorProfileIF::eColorSpace tCM_ColorProfile_MAX::dataColorSpace() const {
    return m_profile ? eColorSpace(cmsGetColorSpace(m_profile)) : cs_None;
}

tCM_ColorProfileIF::eColorSpace tCM_ColorProfile_MAX::profileConnectionSpace() const {
    return m_profile ? eColorSpace(cmsGetPCS(m_profile)) : cs_None;
}

tCM_ColorProfileIF::eProfileClass tCM_ColorProfile_MAX::profileClass() const {
    return m_profile ? eProfileClass(cmsGetDeviceClass(m_profile)) : pc_None;
}

QByteArray tCM_ColorProfile_MAX::buffer() const {
    if (!m_bytes.isEmpty())
        return m_bytes;
    if (m_path.isEmpty())
        return QByteArray();
    return readProfileFile(m_path);
}

QString tCM_ColorProfile_MAX::path() const {
    return m_path;
}

QByteArray tCM_ColorProfile_MAX::rawTag(eTagID tag) const {
    if (!m_profile)
        return QByteArray();
    const cmsTagSignature sig = TagID(tag);
    if (!cmsIsTag(m_profile, sig))
        return QByteArray();
    const cmsUInt32Number size = cmsReadRawTag(m_profile, sig, nullptr, 0);
    if (size == 0)
        return QByteArray();
    QByteArray raw(qsizetype(size), '\0');
    if (cmsReadRawTag(m_profile, sig, raw.data(), size) != size)
        return QByteArray();
    return raw;
}

QString tCM_ColorProfile_MAX::description() const {
    const QByteArray raw = rawTag(tag_desc);
    const char* d = raw.constData();
    const qsizetype n = raw.size();
    switch (typeOf(raw)) {
    case kTypeDesc: {
        // textDescriptionType: ASCII count at 8, the text from 12.
        if (n < 12)
            return QString();
        const std::uint64_t count = tCM_IccBytes::be32(d + 8);
        return utf8UpToZero(d + 12, qsizetype(std::min<std::uint64_t>(count, std::uint64_t(n - 12))));
    }
    case kTypeText:
        return utf8UpToZero(d + 8, n - 8);
    case kTypeMluc: {
        // Only an exact en-US record counts; its stored length is kept, a counted zero included.
        if (n < 16)
            return QString();
        const std::uint64_t records = tCM_IccBytes::be32(d + 8);
        const std::uint64_t recordSize = tCM_IccBytes::be32(d + 12);
        if (recordSize < 12)
            return QString();
        for (std::uint64_t i = 0; i < records; ++i) {
            const std::uint64_t at = 16 + i * recordSize;
            if (at + 12 > std::uint64_t(n))
                break;
            if (std::memcmp(d + at, "enUS", 4) != 0)
                continue;
            const std::uint64_t length = tCM_IccBytes::be32(d + at + 4);
            const std::uint64_t offset = tCM_IccBytes::be32(d + at + 8);
            if (offset + length > std::uint64_t(n))
                return QString();
            QString text;
            text.resize(qsizetype(length / 2));
            for (qsizetype k = 0; k < text.size(); ++k)
                text[k] = QChar(tCM_IccBytes::be16(d + offset + 2 * std::uint64_t(k)));
            return text;
        }
        return QString();
    }
    default:
        return QString();
    }
}

bool tCM_ColorProfile_MAX::getTextTag(eTagID tag, QString& text) const {
    const QByteArray raw = rawTag(tag);
    if (typeOf(raw) != kTypeText)
        return false;
    text = utf8UpToZero(raw.constData() + 8, raw.size() - 8);
    return true;
}

bool tCM_ColorProfile_MAX::getMatrixTag(eTagID tag, double (*m)[3]) const {
    const QByteArray raw = rawTag(tag);
    if (!m || typeOf(raw) != kTypeSf32 || raw.size() < 8 + 9 * 4)
        return false;
    for (int i = 0; i < 9; ++i)
        m[i / 3][i % 3] = double(float(s15Fixed16(raw.constData() + 8 + 4 * i)));
    return true;
}

bool tCM_ColorProfile_MAX::getXYZTag(eTagID tag, xyzColor& value, int*) const {
    const QByteArray raw = rawTag(tag);
    if (typeOf(raw) != kTypeXYZ || raw.size() < 20)
        return false;
    value.X = s15Fixed16(raw.constData() + 8);
    value.Y = s15Fixed16(raw.constData() + 12);
    value.Z = s15Fixed16(raw.constData() + 16);
    return true;
}

bool tCM_ColorProfile_MAX::setXYZTag(eTagID tag, const xyzColor& value, int*) {
    QByteArray raw = rawTag(tag);
    if (typeOf(raw) != kTypeXYZ || raw.size() < 20)
        return false;
    // Stored as s15Fixed16: rounded to the nearest 1/65536, halves away from zero.
    const double in[3] = {value.X, value.Y, value.Z};
    std::int32_t fixed[3];
    for (int i = 0; i < 3; ++i) {
        const double scaled = std::round(in[i] * 65536.0);
        if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
            return false;
        fixed[i] = std::int32_t(scaled);
    }
    const cmsTagSignature sig = TagID(tag);
    if (cmsReadTag(m_profile, sig)) {
        // A tag LittleCMS knows: written through it, so that transforms built later see the value.
        cmsCIEXYZ xyz{fixed[0] / 65536.0, fixed[1] / 65536.0, fixed[2] / 65536.0};
        return cmsWriteTag(m_profile, sig, &xyz);
    }
    for (int i = 0; i < 3; ++i)
        tCM_IccBytes::putBe32(raw.data() + 8 + 4 * i, std::uint32_t(fixed[i]));
    return cmsWriteRawTag(m_profile, sig, raw.constData(), cmsUInt32Number(raw.size()));
}

bool tCM_ColorProfile_MAX::getProfileTag(unsigned signature, unsigned* length, void* data, int* err) {
    QByteArray path = m_path.toUtf8();
    return ICC_PB_getProfileTag(path.data(), signature, length, data, err);
}

bool tCM_ColorProfile_MAX::setProfileTag(unsigned signature, unsigned* length, void* data, int* err) {
    QByteArray path = m_path.toUtf8();
    return ICC_PB_setProfileTag(path.data(), signature, length, data, err);
}

// ---------------------------------------------------------------------------------------------------
// Signature translation

cmsTagSignature tCM_ColorProfile_MAX::TagID(eTagID tag) {
    if (tag == tag_ncol)
        return cmsTagSignature(tCM_Signature("nmcl"));
    return cmsTagSignature(tag);
}

tCM_ColorProfileIF::eTagID tCM_ColorProfile_MAX::TagID(cmsTagSignature tag) {
    static const eTagID named[] = {
        tag_A2B0, tag_A2B1, tag_A2B2, tag_B2A0, tag_B2A1, tag_B2A2, tag_rTRC, tag_gTRC, tag_bTRC, tag_kTRC, tag_rXYZ,
        tag_gXYZ, tag_bXYZ, tag_bfd,  tag_bkpt, tag_calt, tag_chad, tag_cprt, tag_desc, tag_dmdd, tag_dmnd, tag_gamt,
        tag_lumi, tag_meas, tag_ncl2, tag_pre0, tag_pre1, tag_pre2, tag_ps2i, tag_ps2s, tag_psd0, tag_psd1, tag_psd2,
        tag_psd3, tag_pseq, tag_scrd, tag_scrn, tag_targ, tag_tech, tag_view, tag_vued, tag_wtpt};
    if (std::uint32_t(tag) == tCM_Signature("nmcl"))
        return tag_ncol;
    for (eTagID t : named)
        if (std::uint32_t(t) == std::uint32_t(tag))
            return t;
    return tag_None;
}

namespace {
// The 26 colour spaces that both sides spell the same way.
bool isSharedColorSpace(std::uint32_t s) {
    static const tCM_ColorProfileIF::eColorSpace shared[] = {
        tCM_ColorProfileIF::cs_XYZ,  tCM_ColorProfileIF::cs_Lab,  tCM_ColorProfileIF::cs_Luv,
        tCM_ColorProfileIF::cs_YCbr, tCM_ColorProfileIF::cs_Yxy,  tCM_ColorProfileIF::cs_RGB,
        tCM_ColorProfileIF::cs_GRAY, tCM_ColorProfileIF::cs_HSV,  tCM_ColorProfileIF::cs_HLS,
        tCM_ColorProfileIF::cs_CMYK, tCM_ColorProfileIF::cs_CMY,  tCM_ColorProfileIF::cs_1CLR,
        tCM_ColorProfileIF::cs_2CLR, tCM_ColorProfileIF::cs_3CLR, tCM_ColorProfileIF::cs_4CLR,
        tCM_ColorProfileIF::cs_5CLR, tCM_ColorProfileIF::cs_6CLR, tCM_ColorProfileIF::cs_7CLR,
        tCM_ColorProfileIF::cs_8CLR, tCM_ColorProfileIF::cs_9CLR, tCM_ColorProfileIF::cs_ACLR,
        tCM_ColorProfileIF::cs_BCLR, tCM_ColorProfileIF::cs_CCLR, tCM_ColorProfileIF::cs_DCLR,
        tCM_ColorProfileIF::cs_ECLR, tCM_ColorProfileIF::cs_FCLR};
    for (auto c : shared)
        if (std::uint32_t(c) == s)
            return true;
    return false;
}

bool isSharedClass(std::uint32_t s, bool all) {
    static const char* const classes[] = {"abst", "link", "mntr", "nmcl", "prtr",
                                          "scnr", "spac", "mid ", "mlnk", "mvis"};
    const int n = all ? 10 : 7;
    for (int i = 0; i < n; ++i)
        if (tCM_IccBytes::be32(classes[i]) == s)
            return true;
    return false;
}
} // namespace

tCM_ColorProfileIF::eColorSpace tCM_ColorProfile_MAX::ColorSpace(cmsColorSpaceSignature space) {
    const auto s = std::uint32_t(space);
    if (isSharedColorSpace(s))
        return eColorSpace(s);
    if (s == tCM_Signature("nmcl"))
        return cs_NAME;
    return cs_None;
}

cmsColorSpaceSignature tCM_ColorProfile_MAX::ColorSpace(eColorSpace space) {
    const auto s = std::uint32_t(space);
    if (isSharedColorSpace(s))
        return cmsColorSpaceSignature(s);
    switch (space) {
    case cs_MCH5:
        return cmsSig5colorData;
    case cs_MCH6:
        return cmsSig6colorData;
    case cs_MCH7:
        return cmsSig7colorData;
    case cs_MCH8:
        return cmsSig8colorData;
    case cs_NAME:
        return cmsColorSpaceSignature(tCM_Signature("nmcl"));
    default:
        return cmsColorSpaceSignature(0);
    }
}

cmsColorSpaceSignature tCM_ColorProfile_MAX::ColorSpace(unsigned space) {
    if (space == cs_1CLR || space == cs_2CLR)
        return cmsColorSpaceSignature(0);
    return ColorSpace(eColorSpace(space));
}

tCM_ColorProfileIF::eProfileClass tCM_ColorProfile_MAX::ProfileClass(cmsProfileClassSignature cls) {
    const auto s = std::uint32_t(cls);
    if (isSharedClass(s, true))
        return eProfileClass(s);
    if (s == tCM_Signature("cenc"))
        return pc_enc3;
    return pc_None;
}

cmsProfileClassSignature tCM_ColorProfile_MAX::ProfileClass(eProfileClass cls) {
    const auto s = std::uint32_t(cls);
    if (isSharedClass(s, true))
        return cmsProfileClassSignature(s);
    if (cls == pc_enc3)
        return cmsProfileClassSignature(tCM_Signature("cenc"));
    return cmsProfileClassSignature(0);
}

cmsProfileClassSignature tCM_ColorProfile_MAX::ProfileClass(unsigned cls) {
    return isSharedClass(cls, false) ? cmsProfileClassSignature(cls) : cmsProfileClassSignature(0);
}

tCM_ColorProfileIF::ColorSpaceSet tCM_ColorProfile_MAX::ColorSpaces(const ColorSpaceSigSet& spaces) {
    ColorSpaceSet out;
    for (auto s : spaces)
        out.insert(ColorSpace(s));
    return out;
}

tCM_ColorProfile_MAX::ColorSpaceSigSet tCM_ColorProfile_MAX::ColorSpaces(const ColorSpaceSet& spaces) {
    ColorSpaceSigSet out;
    for (auto s : spaces)
        out.insert(ColorSpace(s));
    return out;
}

tCM_ColorProfileIF::ProfileClassSet tCM_ColorProfile_MAX::ProfileClasses(const ProfileClassSigSet& classes) {
    ProfileClassSet out;
    for (auto c : classes)
        out.insert(ProfileClass(c));
    return out;
}

tCM_ColorProfile_MAX::ProfileClassSigSet tCM_ColorProfile_MAX::ProfileClasses(const ProfileClassSet& classes) {
    ProfileClassSigSet out;
    for (auto c : classes)
        out.insert(ProfileClass(c));
    return out;
}
