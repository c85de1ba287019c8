#pragma once

#include "ProfileData.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Small image files made by the tests themselves.
class ImageFixtures {
public:
    ImageFixtures() = delete;

    // Real profiles of icc-profiles-free.
    static QString srgbProfilePath() { return "/usr/share/color/icc/sRGB.icc"; }
    static QString adobeProfilePath() { return "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"; }
    static QString cmykProfilePath() { return "/usr/share/color/icc/ghostscript/default_cmyk.icc"; }
    static QString grayProfilePath() { return "/usr/share/color/icc/Gray.icc"; }
    static QByteArray fileBytes(const QString& path);
    // A record of an RGB profile file as the catalogue makes it, and the catalogue's resolution stand-in for the
    // writers: a file record resolves to its own path, every other record to nothing.
    static ProfileData fileProfile(const QString& path);
    static QString resolveFile(const ProfileData& profile);
    // Writes bytes as the whole file at path.
    static bool writeBytes(const QString& path, const QByteArray& bytes);

    // An RGB32 image with a different colour in every pixel: red across, green down, blue mixed.
    static QImage gradient(int width, int height);
    // An RGB32 image of noise over gradients: what a photograph gives a compressor.
    static QImage photo(int width, int height);
    // An RGB32 image of one colour.
    static QImage solid(int width, int height, QRgb colour);
    // The largest difference of red, green or blue between two pixels.
    static int channelDistance(QRgb a, QRgb b);

    // An uncompressed RGB TIFF with 8 or 16 bits per sample, optionally with an ICC profile, written by
    // libtiff. 16-bit samples are the 8-bit gradient values times 257.
    static bool writeTiff(const QString& path, const QImage& image, int bitsPerSample, const QByteArray& icc);

    // A colour-filter-array DNG (RGGB, 16-bit, uncompressed) whose camera space is linear sRGB (ColorMatrix1 is
    // the XYZ-to-linear-sRGB matrix, neutral white balance). Left third: white at the sensor's white level;
    // middle third: linear grey `grey`; right third: the linear colour (r, g, b). Values 0..1.
    struct Patch {
        double r, g, b;
    };
    static bool writeCfaDng(const QString& path, int width, int height, double grey, Patch colour);

    // Reads one 16-bit RGB TIFF whole: its samples, tags 34675 and whether the DNG version tag is present.
    struct TiffContents {
        bool ok = false;
        int width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, photometric = 0;
        QByteArray icc;
        bool hasDngVersion = false;
        QByteArray uniqueCameraModel;
        QList<quint16> samples;
    };
    static TiffContents readTiff16(const QString& path);
};
