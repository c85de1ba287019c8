#include "IccFile.h"

#include "tCM_IccBytes.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr qsizetype kHeaderSize = tCM_IccBytes::kHeaderSize;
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
    return tCM_IccBytes::readHeader(bytes);
}

QByteArray IccFile::dataColorSpace(const QByteArray& bytes) {
    tCM_IccBytes::Header header;
    return tCM_IccBytes::readHeader(bytes, &header) ? tCM_IccBytes::signatureText(header.colorSpace) : QByteArray();
}

bool IccFile::describesRgb(const QByteArray& bytes) {
    return dataColorSpace(bytes) == "RGB ";
}

bool IccFile::colorants(const QByteArray& bytes, double rgbToXyz[3][3]) {
    QList<tCM_IccBytes::TagEntry> table;
    if (!tCM_IccBytes::readHeader(bytes) || !tCM_IccBytes::tagTable(bytes, &table)) {
        return false;
    }
    const char* signatures[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (int column = 0; column < 3; ++column) {
        const qsizetype index = tCM_IccBytes::findTag(table, tCM_IccBytes::be32(signatures[column]));
        if (index < 0) {
            return false;
        }
        const tCM_IccBytes::TagEntry& tag = table[index];
        // 'XYZ ', four reserved bytes, then X, Y and Z as s15Fixed16 numbers.
        const char* data = bytes.constData() + tag.offset;
        if (tag.size < 20 || tCM_IccBytes::be32(data) != tCM_IccBytes::be32("XYZ ")) {
            return false;
        }
        for (int row = 0; row < 3; ++row) {
            rgbToXyz[row][column] = qint32(tCM_IccBytes::be32(data + 8 + 4 * row)) / 65536.0;
        }
    }
    return true;
}
