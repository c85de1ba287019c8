// The resolution EXIF data states, read from data that comes from outside: every damaged piece reads as no resolution,
// and nothing is read beyond the data's end.
#include "reading/ImageResolution.h"

#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

struct Entry {
    quint16 tag;
    quint16 type;  // 3 short, 5 rational
    quint32 value; // a short's value, or a rational's numerator
    quint32 denominator = 1;
};

// The TIFF structure of EXIF data: its header, one directory of `entries`, then the rationals' values.
QByteArray exif(bool little, const QList<Entry>& entries, int count = -1, quint32 ifd = 8) {
    QByteArray data(8, '\0');
    const auto put16 = [&](qsizetype at, quint16 v) {
        little ? qToLittleEndian(v, data.data() + at) : qToBigEndian(v, data.data() + at);
    };
    const auto put32 = [&](qsizetype at, quint32 v) {
        little ? qToLittleEndian(v, data.data() + at) : qToBigEndian(v, data.data() + at);
    };
    data[0] = data[1] = little ? 'I' : 'M';
    put16(2, 42);
    put32(4, ifd);
    const qsizetype directory = 8;
    data.resize(directory + 2 + entries.size() * 12 + 4);
    put16(directory, quint16(count < 0 ? entries.size() : count));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype at = directory + 2 + i * 12;
        const Entry& e = entries[i];
        put16(at, e.tag);
        put16(at + 2, e.type);
        put32(at + 4, 1);
        if (e.type == 3) {
            put16(at + 8, quint16(e.value));
        } else {
            const qsizetype value = data.size();
            data.resize(value + 8);
            put32(at + 8, quint32(value));
            put32(value, e.value);
            put32(value + 4, e.denominator);
        }
    }
    return data;
}

const Entry kX300 = {0x011A, 5, 300};
const Entry kY150 = {0x011B, 5, 300, 2};
const Entry kInches = {0x0128, 3, 2};

TEST(ImageResolutionExif, ReadsWhatTheDataStatesAndNothingOfDamagedData) {
    const auto inch = [](double x, double y) { return ImageResolution{ImageResolution::Unit::Inch, x, y}; };
    const struct {
        const char* what;
        QByteArray data;
        ImageResolution expected;
    } cases[] = {
        {"Intel order", exif(true, {kX300, kY150, kInches}), inch(300, 150)},
        {"Motorola order", exif(false, {kX300, kY150, kInches}), inch(300, 150)},
        {"no unit: inches", exif(true, {kX300, kY150}), inch(300, 150)},
        {"centimetres", exif(false, {kX300, kY150, {0x0128, 3, 3}}),
         ImageResolution{ImageResolution::Unit::Centimetre, 300, 150}},
        {"turned a quarter", exif(true, {kX300, kY150, kInches, {0x0112, 3, 6}}), inch(150, 300)},
        {"turned a half", exif(true, {kX300, kY150, kInches, {0x0112, 3, 3}}), inch(300, 150)},
        {"unit none", exif(true, {kX300, kY150, {0x0128, 3, 1}}), {}},
        {"one value only", exif(true, {kX300, kInches}), {}},
        {"zero denominator", exif(true, {kX300, {0x011B, 5, 300, 0}, kInches}), {}},
        {"entries past the end", exif(true, {kX300, kY150, kInches}, 0xFFFF), {}},
        {"directory past the end", exif(true, {kX300, kY150, kInches}, -1, 0x7FFFFFF0), {}},
        {"directory inside the header", exif(true, {kX300, kY150, kInches}, -1, 2), {}},
        {"no byte-order mark", QByteArray("XX") + exif(true, {kX300, kY150}).mid(2), {}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageResolution::ofExif(c.data), c.expected) << c.what;

    // Cut short anywhere, the data reads as what it still holds whole: nothing, or all of it.
    const QByteArray whole = exif(false, {kX300, kY150, kInches});
    for (qsizetype size = 0; size < whole.size(); ++size) {
        const ImageResolution cut = ImageResolution::ofExif(whole.left(size));
        EXPECT_TRUE(!cut.isKnown() || cut == inch(300, 150)) << size;
    }
    // A rational whose value would lie past the end.
    QByteArray pointing = exif(true, {kX300, kY150, kInches});
    qToLittleEndian<quint32>(quint32(pointing.size() - 4), pointing.data() + 8 + 2 + 8);
    EXPECT_FALSE(ImageResolution::ofExif(pointing).isKnown());
}

} // namespace
