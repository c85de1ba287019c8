#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The gray and CMYK photographs the photo harnesses start from, written here with libjpeg, libtiff and zlib in
// the layouts the readers take apart: CMYK and YCCK JPEG, plain and in the inverted Adobe form, baseline and
// progressive; separated TIFF chunky and planar, 8 and 16 bits, in strips and tiles, with an extra sample; gray
// PNG, TIFF and JPEG of 8 and 16 bits under gray profiles; each with and without an embedded profile, and a few
// whose profile does not fit their pixels.
namespace PhotoSeeds {

struct Seed {
    const char* harness;
    QString name;
    QByteArray bytes; // empty when writing failed
};

QList<Seed> make();

} // namespace PhotoSeeds
