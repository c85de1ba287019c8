#include "ImageFixtures.h"

#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

QByteArray ImageFixtures::fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProfileData ImageFixtures::fileProfile(const QString& path) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.origin = ProfileOrigin::FilePath;
    p.colorSpace = ProfileColorSpace::Rgb;
    p.path = path;
    p.description = QFileInfo(path).baseName();
    return p;
}

QString ImageFixtures::resolveFile(const ProfileData& profile) {
    return profile.builtInProfile == BuiltInProfile::File ? profile.path : QString();
}

bool ImageFixtures::writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage ImageFixtures::solid(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int ImageFixtures::channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QImage ImageFixtures::photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 29) - 4;
            image.setPixel(x, y,
                           qRgb(qBound(0, x * 255 / width + n, 255), qBound(0, y * 255 / height + n, 255),
                                qBound(0, (x + y) % 256 + n, 255)));
        }
    }
    return image;
}

QImage ImageFixtures::gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = width > 1 ? x * 255 / (width - 1) : 128;
            const int g = height > 1 ? y * 255 / (height - 1) : 128;
            image.setPixel(x, y, qRgb(r, g, (r + 2 * g) / 3));
        }
    }
    return image;
}

bool ImageFixtures::writeTiff(const QString& path, const QImage& source, int bitsPerSample, const QByteArray& icc) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!icc.isEmpty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    }
    bool ok = true;
    std::vector<uint16_t> row16(size_t(image.width()) * 3);
    for (int y = 0; y < image.height() && ok; ++y) {
        const uchar* line = image.constScanLine(y);
        if (bitsPerSample == 16) {
            for (size_t i = 0; i < row16.size(); ++i) {
                row16[i] = uint16_t(line[i] * 257);
            }
            ok = TIFFWriteScanline(tif, row16.data(), uint32_t(y), 0) == 1;
        } else {
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(line), uint32_t(y), 0) == 1;
        }
    }
    TIFFClose(tif);
    return ok;
}

bool ImageFixtures::writeCfaDng(const QString& path, int width, int height, double grey, Patch colour) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    const uint32_t white = 60000;
    const uint16_t patternDim[2] = {2, 2};
    const uint8_t pattern[4] = {0, 1, 1, 2}; // R G / G B
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint8_t dngBackward[4] = {1, 1, 0, 0};
    // XYZ (D65) to linear sRGB: the camera is linear sRGB.
    const float colorMatrix[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                  0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_MAKE, "Vistrel Test");
    TIFFSetField(tif, TIFFTAG_MODEL, "CFA 64");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, patternDim);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dngBackward);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Vistrel Test CFA 64");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21); // D65
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);

    const auto level = [white](double v) { return uint16_t(std::clamp(v, 0.0, 1.0) * white + 0.5); };
    bool ok = true;
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            double v = 1.0;
            if (x >= 2 * width / 3) {
                v = channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
            } else if (x >= width / 3) {
                v = grey;
            }
            row[size_t(x)] = level(v);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

ImageFixtures::TiffContents ImageFixtures::readTiff16(const QString& path) {
    TiffContents c;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        return c;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 0, spp = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    c.width = int(w);
    c.height = int(h);
    c.bitsPerSample = bps;
    c.samplesPerPixel = spp;
    c.photometric = photometric;
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) == 1 && data) {
        c.icc = QByteArray(static_cast<const char*>(data), qsizetype(count));
    }
    uint8_t* version = nullptr;
    c.hasDngVersion = TIFFGetField(tif, TIFFTAG_DNGVERSION, &version) == 1;
    char* model = nullptr;
    if (TIFFGetField(tif, TIFFTAG_UNIQUECAMERAMODEL, &model) == 1 && model) {
        c.uniqueCameraModel = model;
    }
    if (bps == 16 && spp == 3) {
        std::vector<uint16_t> row(size_t(w) * 3);
        bool ok = true;
        for (uint32_t y = 0; y < h && ok; ++y) {
            ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
            for (uint16_t v : row) {
                c.samples.append(v);
            }
        }
        c.ok = ok;
    }
    TIFFClose(tif);
    return c;
}
