#include "IccFile.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr qsizetype kHeaderSize = 128;
constexpr qsizetype kColorSpaceOffset = 16;
constexpr qsizetype kSignatureOffset = 36;
constexpr qsizetype kTagCountOffset = 128;
constexpr qsizetype kTagEntrySize = 12;
constexpr quint32 kMaxTags = 100;

quint32 be32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}
} // namespace

QByteArray IccFile::read(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() < kHeaderSize || info.size() > kMaxSize) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // read(n) reserves n bytes at once: ask only for what the file holds, and one byte more.
    const QByteArray bytes = file.read(qMin(file.size(), kMaxSize) + 1);
    if (bytes.size() > kMaxSize || !looksLikeIcc(bytes)) {
        return {};
    }
    return bytes;
}

bool IccFile::looksLikeIcc(const QByteArray& bytes) {
    return bytes.size() >= kHeaderSize && bytes.mid(kSignatureOffset, 4) == "acsp";
}

QByteArray IccFile::dataColorSpace(const QByteArray& bytes) {
    return looksLikeIcc(bytes) ? bytes.mid(kColorSpaceOffset, 4) : QByteArray();
}

bool IccFile::describesRgb(const QByteArray& bytes) {
    return dataColorSpace(bytes) == "RGB ";
}

bool IccFile::colorants(const QByteArray& bytes, double rgbToXyz[3][3]) {
    if (!looksLikeIcc(bytes) || bytes.size() < kTagCountOffset + 4) {
        return false;
    }
    const quint32 count = be32(bytes, kTagCountOffset);
    if (count > kMaxTags || kTagCountOffset + 4 + qint64(count) * kTagEntrySize > bytes.size()) {
        return false;
    }
    const char* signatures[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (int column = 0; column < 3; ++column) {
        bool found = false;
        for (quint32 i = 0; i < count && !found; ++i) {
            const qsizetype entry = kTagCountOffset + 4 + qsizetype(i) * kTagEntrySize;
            if (bytes.mid(entry, 4) != signatures[column]) {
                continue;
            }
            const qint64 offset = be32(bytes, entry + 4);
            const qint64 size = be32(bytes, entry + 8);
            // 'XYZ ', four reserved bytes, then X, Y and Z as s15Fixed16 numbers.
            if (size < 20 || offset + 20 > bytes.size() || bytes.mid(qsizetype(offset), 4) != "XYZ ") {
                return false;
            }
            for (int row = 0; row < 3; ++row) {
                const auto fixed = qint32(be32(bytes, qsizetype(offset) + 8 + 4 * row));
                rgbToXyz[row][column] = fixed / 65536.0;
            }
            found = true;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
