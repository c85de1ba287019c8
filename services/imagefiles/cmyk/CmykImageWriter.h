#pragma once

#include "reading/ImageResolution.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ImageRowWriter;
class tCM_ColorImageIF;

// Writes the ink values of an export to a CMYK printer profile as they are, with that profile embedded: a TIFF
// through libtiff (four 8-bit samples a pixel, separated, uncompressed) or a JPEG through libjpeg (four components,
// stored in the inverted form of the Adobe marker libjpeg writes for CMYK, which is how every reader of CMYK JPEG
// takes them). PNG has no CMYK form. The file appears at its path only once it is whole; any thread may write.
class CmykImageWriter {
public:
    CmykImageWriter() = delete;

    // The quality of the CMYK JPEG: the one Qt's writer gives the RGB exports.
    static constexpr int kJpegQuality = 75;

    // "TIFF" and "JPEG", in any case.
    static bool canWrite(const QString& format);

    // Writes image (8 bits a channel, four channels in the order C, M, Y, K) in format with the ICC profile file at
    // iccPath, which must be a readable CMYK profile. The destination's folder is created when missing. False, with
    // a warning, for any other image, format or profile, or when writing fails. A TIFF states the resolution given
    // (none when none is known); a CMYK JPEG has no JFIF marker to state one in.
    static bool save(const tCM_ColorImageIF& image, const QString& path, const QString& format, const QString& iccPath,
                     const ImageResolution& resolution = {});

    // The same files a band of rows at a time (rows of four 8-bit inks a pixel). Null, with a warning, for another
    // format, a profile file that is no readable CMYK profile, or a folder that cannot be made.
    static std::unique_ptr<ImageRowWriter> openRows(const QString& path, const QString& format, const QString& iccPath,
                                                    int width, int height, const ImageResolution& resolution = {});

    static bool saveTiff(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc,
                         const ImageResolution& resolution = {});
    static bool saveJpeg(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc, int quality);
};
