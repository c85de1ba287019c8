// File format of DNG camera profiles: construction, reading, writing and the byte-level helpers.

#include "tCM_ColorProfileDCP.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using C = tCM_ColorimetryIF;

namespace {

enum Tag : quint16 {
    tagUniqueCameraModel = 50708,
    tagColorMatrix1 = 50721,
    tagColorMatrix2 = 50722,
    tagDNGPrivateData = 50740,
    tagCalibrationIlluminant1 = 50778,
    tagCalibrationIlluminant2 = 50779,
    tagProfileName = 50936,
    tagHueSatMapDims = 50937,
    tagHueSatMapData1 = 50938,
    tagHueSatMapData2 = 50939,
    tagToneCurve = 50940,
    tagEmbedPolicy = 50941,
    tagCopyright = 50942,
    tagForwardMatrix1 = 50964,
    tagForwardMatrix2 = 50965,
    tagLookTableDims = 50981,
    tagLookTableData = 50982,
    tagHueSatMapEncoding = 51107,
    tagDefaultBlackRender = 51110,
};

enum Type : quint16 { typeByte = 1, typeAscii = 2, typeShort = 3, typeLong = 4, typeSRational = 10, typeFloat = 11 };

qint64 typeSize(quint16 type) {
    switch (type) {
    case typeByte:
    case typeAscii:
        return 1;
    case typeShort:
        return 2;
    case typeLong:
    case typeFloat:
        return 4;
    case typeSRational:
        return 8;
    default:
        return 0;
    }
}

// A read-only view of DNG camera profile bytes in the byte order their header declares: "IIRC" for
// little-endian, "MMCR" for big-endian (the TIFF-style magic 0x4352 in each order). All positions and
// sizes are 64-bit, so no count or offset in a hostile file can wrap a bounds check.
class DcpView {
public:
    struct Entry {
        qint64 position; // of the 12-byte entry
        quint16 tag;
        quint16 type;
        quint32 count;
        qint64 valueOffset; // of the first value byte: inside the entry for values of four bytes or less
        qint64 valueSize;   // count x type size; 0 for an unknown type
    };

    explicit DcpView(const QByteArray& bytes)
        : mData(reinterpret_cast<const uchar*>(bytes.constData()))
        , mSize(bytes.size()) {
        if (mSize < 8) {
            return;
        }
        if (mData[0] == 'I' && mData[1] == 'I' && mData[2] == 'R' && mData[3] == 'C') {
            mBigEndian = false;
        } else if (mData[0] == 'M' && mData[1] == 'M' && mData[2] == 'C' && mData[3] == 'R') {
            mBigEndian = true;
        } else {
            return;
        }
        const qint64 directory = static_cast<qint32>(u32(4));
        if (directory < 0 || directory + 14 > mSize) {
            return;
        }
        mDirectory = directory;
        mEntryCount = u16(directory);
        mValid = mEntryCount != 0;
    }

    bool isValid() const { return mValid; }
    bool isBigEndian() const { return mBigEndian; }
    qint64 size() const { return mSize; }
    qint64 directory() const { return mDirectory; }

    // The entries that lie wholly inside the bytes, in file order.
    QList<Entry> entries() const {
        QList<Entry> list;
        if (!mValid) {
            return list;
        }
        for (qint64 i = 0; i < mEntryCount; ++i) {
            const qint64 position = mDirectory + 2 + 12 * i;
            if (position + 12 > mSize) {
                break;
            }
            Entry e;
            e.position = position;
            e.tag = u16(position);
            e.type = u16(position + 2);
            e.count = u32(position + 4);
            e.valueSize = typeSize(e.type) * static_cast<qint64>(e.count);
            e.valueOffset = e.valueSize <= 4 ? position + 8 : static_cast<qint64>(u32(position + 8));
            list.append(e);
        }
        return list;
    }

    bool holds(const Entry& e) const { return e.valueSize > 0 && e.valueOffset + e.valueSize <= mSize; }

    quint16 u16(qint64 at) const {
        return mBigEndian ? qFromBigEndian<quint16>(mData + at) : qFromLittleEndian<quint16>(mData + at);
    }
    quint32 u32(qint64 at) const {
        return mBigEndian ? qFromBigEndian<quint32>(mData + at) : qFromLittleEndian<quint32>(mData + at);
    }
    qint32 s32(qint64 at) const { return static_cast<qint32>(u32(at)); }
    float f32(qint64 at) const {
        const quint32 bits = u32(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    const uchar* at(qint64 offset) const { return mData + offset; }

private:
    const uchar* mData;
    qint64 mSize;
    bool mBigEndian = false;
    bool mValid = false;
    qint64 mDirectory = 0;
    qint64 mEntryCount = 0;
};

// Text values up to their first NUL; UTF-8 when the bytes are valid UTF-8, else Latin-1 (older files).
QString decodeText(const uchar* data, qint64 count) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(count)));
    const QByteArray raw(begin, nul ? nul - begin : count);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (utf8.hasError()) {
        text = QString::fromLatin1(raw);
    }
    return text;
}

// A matrix whose elements all have a non-zero denominator; anything else leaves the matrix as it was.
bool readMatrix(const DcpView& view, const DcpView::Entry& e, double out[3][3]) {
    if (e.type != typeSRational || e.count != 9 || !view.holds(e)) {
        return false;
    }
    double m[3][3];
    for (int k = 0; k < 9; ++k) {
        const qint32 num = view.s32(e.valueOffset + 8 * k);
        const qint32 den = view.s32(e.valueOffset + 8 * k + 4);
        if (den == 0) {
            return false;
        }
        m[k / 3][k % 3] = static_cast<double>(num) / den;
    }
    C::copy(m, out);
    return true;
}

bool validDims(const QList<int>& dims) {
    return dims.size() == 3 && dims[0] >= 1 && dims[1] >= 2 && dims[2] >= 1;
}

qint64 gridValues(const QList<int>& dims) {
    return dims.size() == 3 ? qint64(dims[0]) * dims[1] * dims[2] * 3 : 0;
}

// Three divisions, each within the cap, and not too many grid points in all.
bool readDims(const DcpView& view, const DcpView::Entry& e, QList<int>& dims) {
    if (e.type != typeLong || e.count != 3 || !view.holds(e)) {
        return false;
    }
    QList<int> d;
    qint64 points = 1;
    for (int i = 0; i < 3; ++i) {
        const quint32 v = view.u32(e.valueOffset + 4 * i);
        if (v > static_cast<quint32>(tCM_ColorProfileDCP::kMaxMapDivisions)) {
            return false;
        }
        d.append(static_cast<int>(v));
        points *= v;
    }
    if (points > tCM_ColorProfileDCP::kMaxMapPoints) {
        return false;
    }
    dims = d;
    return true;
}

// A grid of floats matching the dimensions; a NaN or infinity anywhere rejects the whole grid.
bool readGrid(const DcpView& view, const DcpView::Entry& e, const QList<int>& dims, QList<double>& out) {
    if (e.type != typeFloat || e.count == 0 || !view.holds(e) || dims.size() != 3 ||
        static_cast<qint64>(e.count) != gridValues(dims)) {
        return false;
    }
    QList<double> values(e.count);
    for (quint32 i = 0; i < e.count; ++i) {
        const float f = view.f32(e.valueOffset + 4 * qint64(i));
        if (!std::isfinite(f)) {
            return false;
        }
        values[i] = f;
    }
    out = std::move(values);
    return true;
}

bool readLong(const DcpView::Entry& e, const DcpView& view, quint32& value) {
    if (e.type != typeLong || e.count != 1) {
        return false;
    }
    value = view.u32(e.valueOffset);
    return true;
}

// --- writing ---

struct OutEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // little-endian value bytes
};

void putU16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void putU32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b.append(char((v >> (8 * i)) & 0xff));
    }
}

void putFloat(QByteArray& b, double v) {
    const float f = static_cast<float>(v);
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(b, bits);
}

void setU32At(QByteArray& b, qint64 at, quint32 v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        b[at + i] = char((v >> shift) & 0xff);
    }
}

// Each element as a signed rational: to 1/10000 where the numerator fits in 32 bits, else with the
// largest power-of-ten denominator that still lets it fit.
QByteArray matrixValue(const double m[3][3]) {
    QByteArray b;
    for (int k = 0; k < 9; ++k) {
        const double v = m[k / 3][k % 3];
        qint32 den = 10000;
        while (den > 1 && std::fabs(std::round(v * den)) > std::numeric_limits<qint32>::max()) {
            den /= 10;
        }
        const double scaled = std::round(v * den);
        const double limit = std::numeric_limits<qint32>::max();
        const qint32 num = static_cast<qint32>(std::clamp(scaled, -limit, limit));
        putU32(b, static_cast<quint32>(num));
        putU32(b, static_cast<quint32>(den));
    }
    return b;
}

OutEntry textEntry(quint16 tag, const QString& text) {
    QByteArray value = text.toUtf8();
    value.append('\0');
    return {tag, typeAscii, static_cast<quint32>(value.size()), value};
}

OutEntry longEntry(quint16 tag, quint32 v) {
    QByteArray value;
    putU32(value, v);
    return {tag, typeLong, 1, value};
}

OutEntry shortEntry(quint16 tag, quint16 v) {
    QByteArray value;
    putU16(value, v);
    return {tag, typeShort, 1, value};
}

OutEntry gridEntry(quint16 tag, const QList<double>& values) {
    QByteArray value;
    value.reserve(values.size() * 4);
    for (double v : values) {
        putFloat(value, v);
    }
    return {tag, typeFloat, static_cast<quint32>(values.size()), value};
}

OutEntry dimsEntry(quint16 tag, const QList<int>& dims) {
    QByteArray value;
    for (int d : dims) {
        putU32(value, static_cast<quint32>(d));
    }
    return {tag, typeLong, 3, value};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction

tCM_ColorProfileDCP::tCM_ColorProfileDCP(const QByteArray& bytes)
    : mBytes(bytes) {
    parseTagTable(mBytes);
}

tCM_ColorProfileDCP::tCM_ColorProfileDCP(const QString& path)
    : mPath(path)
    , mProfileName(QFileInfo(path).completeBaseName()) {
    // Camera profiles are kilobytes to a few megabytes; a file far larger is not one, and is not
    // read into memory whole. Only regular files: a pipe would block the open, a device never ends.
    constexpr qint64 maxFileSize = qint64(256) << 20;
    if (!QFileInfo(path).isFile()) {
        return;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= maxFileSize) {
        // read(n) reserves n bytes at once: ask only for what the file holds, and one byte more.
        const QByteArray bytes = file.read(qMin(file.size(), maxFileSize) + 1);
        if (bytes.size() <= maxFileSize) {
            parseTagTable(bytes);
        }
    }
}

tCM_ColorProfileDCP::tCM_ColorProfileDCP(const tCM_ColorProfileIF& other)
    : mTemperature(other.temperature())
    , mD65_10degree(other.isD65_10degree())
    , mPrivateData(other.privateData()) {
    if (!other.isDCP() || !other.isValid()) {
        return;
    }
    const auto* dcp = dynamic_cast<const tCM_ColorProfileDCP*>(&other);
    if (!dcp) {
        return;
    }
    if (!dcp->mChangedSinceRead) {
        // The record as it was read, shared with the source: a profile is copied for every match and image made
        // with it, and reading and parsing the file again for each cost a read of it every time.
        const double temperature = mTemperature;
        const bool d65 = mD65_10degree;
        takeRecord(*dcp);
        mTemperature = temperature;
        mD65_10degree = d65;
        return;
    }
    tCM_ColorProfileDCP fresh =
        dcp->path().isEmpty() ? tCM_ColorProfileDCP(dcp->buffer()) : tCM_ColorProfileDCP(dcp->path());
    const double temperature = mTemperature;
    const bool d65 = mD65_10degree;
    swap(fresh);
    mTemperature = temperature;
    mD65_10degree = d65;
}

tCM_ColorProfileDCP::~tCM_ColorProfileDCP() = default;

namespace {

// A factory hands out valid profiles only.
tCM_ColorProfileDCP* validOrNull(tCM_ColorProfileDCP* profile) {
    if (!profile->isValid()) {
        delete profile;
        return nullptr;
    }
    return profile;
}

} // namespace

tCM_ColorProfileDCP* tCM_ColorProfileDCP::createProfile(const QByteArray& bytes) {
    return validOrNull(new tCM_ColorProfileDCP(bytes));
}

tCM_ColorProfileDCP* tCM_ColorProfileDCP::createProfile(const QString& path) {
    return validOrNull(new tCM_ColorProfileDCP(path));
}

tCM_ColorProfileDCP* tCM_ColorProfileDCP::createProfile(const tCM_ColorProfileIF& other) {
    return validOrNull(new tCM_ColorProfileDCP(other));
}

bool tCM_ColorProfileDCP::isValid() const {
    // A camera profile without a colour matrix cannot turn camera values into colour at all.
    return mHeaderValid && (!C::isNull(mColorMatrix1) || !C::isNull(mColorMatrix2));
}

void tCM_ColorProfileDCP::swap(tCM_ColorProfileDCP& other) {
    std::swap(mBytes, other.mBytes);
    std::swap(mPath, other.mPath);
    std::swap(mCopyright, other.mCopyright);
    std::swap(mProfileName, other.mProfileName);
    std::swap(mCameraModel, other.mCameraModel);
    std::swap(mToneCurve, other.mToneCurve);
    std::swap(mDefaultBlackRender, other.mDefaultBlackRender);
    std::swap(mEmbedPolicy, other.mEmbedPolicy);
    std::swap(mHueSatMapEncoding, other.mHueSatMapEncoding);
    std::swap(mHueSatMapDims, other.mHueSatMapDims);
    std::swap(mHueSatMap1, other.mHueSatMap1);
    std::swap(mHueSatMap2, other.mHueSatMap2);
    std::swap(mLookTableDims, other.mLookTableDims);
    std::swap(mLookTable, other.mLookTable);
    std::swap(mColorMatrix1, other.mColorMatrix1);
    std::swap(mColorMatrix2, other.mColorMatrix2);
    std::swap(mForwardMatrix1, other.mForwardMatrix1);
    std::swap(mForwardMatrix2, other.mForwardMatrix2);
    std::swap(mLightSource1, other.mLightSource1);
    std::swap(mLightSource2, other.mLightSource2);
    std::swap(mTemperature, other.mTemperature);
    std::swap(mD65_10degree, other.mD65_10degree);
    std::swap(mPrivateData, other.mPrivateData);
    std::swap(mHeaderValid, other.mHeaderValid);
    std::swap(mChangedSinceRead, other.mChangedSinceRead);
}

void tCM_ColorProfileDCP::takeRecord(const tCM_ColorProfileDCP& from) {
    mBytes = from.mBytes;
    mPath = from.mPath;
    mCopyright = from.mCopyright;
    mProfileName = from.mProfileName;
    mCameraModel = from.mCameraModel;
    mToneCurve = from.mToneCurve;
    mDefaultBlackRender = from.mDefaultBlackRender;
    mEmbedPolicy = from.mEmbedPolicy;
    mHueSatMapEncoding = from.mHueSatMapEncoding;
    mHueSatMapDims = from.mHueSatMapDims;
    mHueSatMap1 = from.mHueSatMap1;
    mHueSatMap2 = from.mHueSatMap2;
    mLookTableDims = from.mLookTableDims;
    mLookTable = from.mLookTable;
    C::copy(from.mColorMatrix1, mColorMatrix1);
    C::copy(from.mColorMatrix2, mColorMatrix2);
    C::copy(from.mForwardMatrix1, mForwardMatrix1);
    C::copy(from.mForwardMatrix2, mForwardMatrix2);
    mLightSource1 = from.mLightSource1;
    mLightSource2 = from.mLightSource2;
    mTemperature = from.mTemperature;
    mD65_10degree = from.mD65_10degree;
    mPrivateData = from.mPrivateData;
    mHeaderValid = from.mHeaderValid;
    mChangedSinceRead = from.mChangedSinceRead;
}

void tCM_ColorProfileDCP::colorMatrix1(double out[3][3]) const {
    C::copy(mColorMatrix1, out);
}

void tCM_ColorProfileDCP::colorMatrix2(double out[3][3]) const {
    C::copy(mColorMatrix2, out);
}

void tCM_ColorProfileDCP::forwardMatrix1(double out[3][3]) const {
    C::copy(mForwardMatrix1, out);
}

void tCM_ColorProfileDCP::forwardMatrix2(double out[3][3]) const {
    C::copy(mForwardMatrix2, out);
}

// ---------------------------------------------------------------------------------------------------
// Reading

void tCM_ColorProfileDCP::parseTagTable(const QByteArray& bytes) {
    const DcpView view(bytes);
    if (!view.isValid()) {
        return;
    }
    mHeaderValid = true;
    for (const DcpView::Entry& e : view.entries()) {
        switch (e.tag) {
        case tagUniqueCameraModel:
            if (e.type == typeAscii && view.holds(e)) {
                mCameraModel = decodeText(view.at(e.valueOffset), e.valueSize);
            }
            break;
        case tagProfileName:
        case tagCopyright:
            if ((e.type == typeAscii || e.type == typeByte) && view.holds(e)) {
                (e.tag == tagProfileName ? mProfileName : mCopyright) = decodeText(view.at(e.valueOffset), e.valueSize);
            }
            break;
        case tagColorMatrix1:
            readMatrix(view, e, mColorMatrix1);
            break;
        case tagColorMatrix2:
            readMatrix(view, e, mColorMatrix2);
            break;
        case tagForwardMatrix1:
            readMatrix(view, e, mForwardMatrix1);
            break;
        case tagForwardMatrix2:
            readMatrix(view, e, mForwardMatrix2);
            break;
        case tagCalibrationIlluminant1:
        case tagCalibrationIlluminant2:
            if (e.type == typeShort && e.count == 1) {
                (e.tag == tagCalibrationIlluminant1 ? mLightSource1 : mLightSource2) = view.u16(e.valueOffset);
            }
            break;
        case tagHueSatMapDims:
            mHueSatMapDims.clear();
            mHueSatMap1.clear();
            mHueSatMap2.clear();
            readDims(view, e, mHueSatMapDims);
            break;
        case tagLookTableDims:
            mLookTableDims.clear();
            mLookTable.clear();
            readDims(view, e, mLookTableDims);
            break;
        case tagHueSatMapData1:
            mHueSatMap1.clear();
            readGrid(view, e, mHueSatMapDims, mHueSatMap1);
            break;
        case tagHueSatMapData2:
            mHueSatMap2.clear();
            readGrid(view, e, mHueSatMapDims, mHueSatMap2);
            break;
        case tagLookTableData:
            mLookTable.clear();
            readGrid(view, e, mLookTableDims, mLookTable);
            break;
        case tagToneCurve:
            if (e.type == typeFloat && e.count >= 2 && view.holds(e)) {
                std::vector<std::pair<float, float>> points;
                points.reserve(e.count / 2);
                for (qint64 i = 0; i < e.count / 2; ++i) {
                    const float x = view.f32(e.valueOffset + 8 * i);
                    const float y = view.f32(e.valueOffset + 8 * i + 4);
                    // A NaN would break the ordering of the points; such points are dropped.
                    if (std::isfinite(x) && std::isfinite(y)) {
                        points.emplace_back(x, y);
                    }
                }
                mergeToneCurve(std::move(points));
            }
            break;
        case tagEmbedPolicy: {
            quint32 v;
            if (readLong(e, view, v)) {
                mEmbedPolicy = v < 4 ? static_cast<int>(v) : 0;
            }
            break;
        }
        case tagHueSatMapEncoding:
        case tagDefaultBlackRender: {
            quint32 v;
            if (readLong(e, view, v)) {
                (e.tag == tagHueSatMapEncoding ? mHueSatMapEncoding : mDefaultBlackRender) = v < 2 ? int(v) : 0;
            }
            break;
        }
        case tagDNGPrivateData:
            mPrivateData.clear();
            if (e.type == typeByte && view.holds(e)) {
                mPrivateData = QByteArray(reinterpret_cast<const char*>(view.at(e.valueOffset)), e.valueSize);
            }
            break;
        default:
            break;
        }
    }
}

void tCM_ColorProfileDCP::mergeToneCurve(std::vector<std::pair<float, float>> points) {
    // Sorted by x in one go (a later point of the same x after an earlier one), and merged into the point map at
    // once: rebuilding the points after each of a hostile file's million points would take quadratic time.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<double, double>> merged;
    merged.reserve(points.size() + static_cast<size_t>(mToneCurve.mPointMap.size()));
    auto earlier = mToneCurve.mPointMap.cbegin();
    for (size_t i = 0; i < points.size(); ++i) {
        if (i + 1 < points.size() && points[i + 1].first == points[i].first) {
            continue;
        }
        const double x = points[i].first;
        for (; earlier != mToneCurve.mPointMap.cend() && earlier.key() <= x; ++earlier) {
            if (earlier.key() < x) {
                merged.emplace_back(earlier.key(), earlier.value());
            }
        }
        merged.emplace_back(x, points[i].second);
    }
    for (; earlier != mToneCurve.mPointMap.cend(); ++earlier) {
        merged.emplace_back(earlier.key(), earlier.value());
    }
    points = {};
    mToneCurve.mPointMap.clear();
    if (merged.size() <= static_cast<size_t>(kMaxToneCurvePoints)) {
        for (const auto& [x, y] : merged) {
            mToneCurve.mPointMap.insert(x, y);
        }
    } else {
        // The curve at evenly spaced x from its first point to its last, joined by straight lines as it is applied.
        const double first = merged.front().first;
        const double last = merged.back().first;
        size_t segment = 0;
        for (int i = 0; i < kMaxToneCurvePoints; ++i) {
            const double x =
                i + 1 == kMaxToneCurvePoints ? last : first + (last - first) * i / (kMaxToneCurvePoints - 1);
            while (segment + 2 < merged.size() && merged[segment + 1].first <= x) {
                ++segment;
            }
            const auto& a = merged[segment];
            const auto& b = merged[segment + 1];
            const double t = b.first > a.first ? std::clamp((x - a.first) / (b.first - a.first), 0.0, 1.0) : 0.0;
            mToneCurve.mPointMap.insert(x, a.second + t * (b.second - a.second));
        }
    }
    mToneCurve.convertPointMapToVector();
}

// ---------------------------------------------------------------------------------------------------
// Writing

bool tCM_ColorProfileDCP::updateBuffer() {
    mChangedSinceRead = true;
    QList<OutEntry> entries;
    if (!mCameraModel.isEmpty()) {
        entries.append(textEntry(tagUniqueCameraModel, mCameraModel));
    }
    if (!mProfileName.isEmpty()) {
        entries.append(textEntry(tagProfileName, mProfileName));
    }
    if (!mCopyright.isEmpty()) {
        entries.append(textEntry(tagCopyright, mCopyright));
    }
    if (!C::isNull(mColorMatrix1)) {
        entries.append({tagColorMatrix1, typeSRational, 9, matrixValue(mColorMatrix1)});
        entries.append(shortEntry(tagCalibrationIlluminant1, static_cast<quint16>(mLightSource1)));
    }
    if (!C::isNull(mColorMatrix2)) {
        entries.append({tagColorMatrix2, typeSRational, 9, matrixValue(mColorMatrix2)});
        entries.append(shortEntry(tagCalibrationIlluminant2, static_cast<quint16>(mLightSource2)));
    }
    if (!C::isNull(mForwardMatrix1)) {
        entries.append({tagForwardMatrix1, typeSRational, 9, matrixValue(mForwardMatrix1)});
    }
    if (!C::isNull(mForwardMatrix2)) {
        entries.append({tagForwardMatrix2, typeSRational, 9, matrixValue(mForwardMatrix2)});
    }
    if (!mPrivateData.isEmpty()) {
        entries.append({tagDNGPrivateData, typeByte, static_cast<quint32>(mPrivateData.size()), mPrivateData});
    }
    if (mDefaultBlackRender >= 0 && mDefaultBlackRender < 2) {
        entries.append(longEntry(tagDefaultBlackRender, static_cast<quint32>(mDefaultBlackRender)));
    }
    // 0 is what a reader assumes when these are absent.
    if (mEmbedPolicy > 0 && mEmbedPolicy < 4) {
        entries.append(longEntry(tagEmbedPolicy, static_cast<quint32>(mEmbedPolicy)));
    }
    if (mHueSatMapEncoding == 1) {
        entries.append(longEntry(tagHueSatMapEncoding, 1));
    }
    if (mToneCurve.size() > 1) {
        QList<double> values;
        for (int i = 0; i < mToneCurve.size(); ++i) {
            values << mToneCurve.x(i) << mToneCurve.y(i);
        }
        entries.append(gridEntry(tagToneCurve, values));
    }
    const qint64 mapValues = gridValues(mHueSatMapDims);
    const bool map1 = !mHueSatMap1.isEmpty() && mHueSatMap1.size() == mapValues;
    const bool map2 = !mHueSatMap2.isEmpty() && mHueSatMap2.size() == mapValues;
    if (validDims(mHueSatMapDims) && (map1 || map2)) {
        entries.append(dimsEntry(tagHueSatMapDims, mHueSatMapDims));
        if (map1) {
            entries.append(gridEntry(tagHueSatMapData1, mHueSatMap1));
        }
        if (map2) {
            entries.append(gridEntry(tagHueSatMapData2, mHueSatMap2));
        }
    }
    if (mLookTableDims.size() == 3 && !mLookTable.isEmpty() && mLookTable.size() == gridValues(mLookTableDims)) {
        entries.append(dimsEntry(tagLookTableDims, mLookTableDims));
        entries.append(gridEntry(tagLookTableData, mLookTable));
    }

    // TIFF readers expect the entries in ascending tag order and a next-directory offset after them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
    const qint64 n = entries.size();
    const qint64 dataStart = 8 + 2 + 12 * n + 4;
    QByteArray image;
    image.append("IIRC", 4);
    putU32(image, 8);
    putU16(image, static_cast<quint16>(n));
    QByteArray data;
    for (const OutEntry& e : entries) {
        putU16(image, e.tag);
        putU16(image, e.type);
        putU32(image, e.count);
        if (e.value.size() <= 4) {
            QByteArray field = e.value;
            field.append(QByteArray(4 - field.size(), '\0'));
            image.append(field);
        } else {
            putU32(image, static_cast<quint32>(dataStart + data.size()));
            data.append(e.value);
            if (data.size() % 2) {
                data.append('\0');
            }
        }
    }
    putU32(image, 0);
    image.append(data);
    mBytes = image;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Byte-level helpers

bool tCM_ColorProfileDCP::setDescription(QByteArray& bytes, const QString& name) {
    const DcpView view(bytes);
    if (!view.isValid()) {
        return false;
    }
    QByteArray value = name.toUtf8();
    value.append('\0');
    const qint64 length = value.size();
    if (length > std::numeric_limits<qint32>::max()) {
        return false;
    }
    for (const DcpView::Entry& e : view.entries()) {
        if (e.tag != tagProfileName || (e.type != typeAscii && e.type != typeByte) || !view.holds(e)) {
            continue;
        }
        const bool big = view.isBigEndian();
        const qint64 field = e.position + 8;
        const bool wasInline = e.valueSize <= 4;
        const qint64 oldOffset = e.valueOffset;
        const qint64 oldSize = e.valueSize;
        std::fill(bytes.begin() + oldOffset, bytes.begin() + oldOffset + oldSize, '\0');
        if (length <= 4) {
            // Short enough for the entry's own value field.
            if (!wasInline && oldOffset + oldSize == bytes.size()) {
                bytes.truncate(oldOffset);
            }
            std::copy(value.cbegin(), value.cend(), bytes.begin() + field);
        } else if (!wasInline && oldOffset + oldSize == bytes.size()) {
            bytes.resize(oldOffset + length);
            std::copy(value.cbegin(), value.cend(), bytes.begin() + oldOffset);
        } else if (wasInline || length > oldSize) {
            if (bytes.size() % 2) {
                bytes.append('\0');
            }
            const qint64 at = bytes.size();
            if (at > std::numeric_limits<quint32>::max() - length) {
                return false;
            }
            bytes.append(value);
            setU32At(bytes, field, static_cast<quint32>(at), big);
        } else {
            std::copy(value.cbegin(), value.cend(), bytes.begin() + oldOffset);
        }
        setU32At(bytes, e.position + 4, static_cast<quint32>(length), big);
        return true;
    }
    return false;
}

bool tCM_ColorProfileDCP::dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits, bool* bigEndian,
                                       void** curve1, void** curve2, void** curve3) {
    const DcpView view(bytes);
    if (!view.isValid()) {
        return false;
    }
    for (const DcpView::Entry& e : view.entries()) {
        if (e.tag != tagToneCurve || e.type != typeFloat || !view.holds(e)) {
            continue;
        }
        if (channels) {
            *channels = 1;
        }
        if (entries) {
            *entries = static_cast<int>(e.count / 2);
        }
        if (bits) {
            *bits = 32;
        }
        if (bigEndian) {
            *bigEndian = view.isBigEndian();
        }
        if (curve1) {
            *curve1 = bytes.data() + e.valueOffset;
        }
        if (curve2) {
            *curve2 = nullptr;
        }
        if (curve3) {
            *curve3 = nullptr;
        }
        return true;
    }
    return false;
}
