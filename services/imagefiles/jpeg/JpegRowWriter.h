#pragma once

#include "reading/ImageResolution.h"
#include "writing/ImageRowWriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// A JPEG compressed by libjpeg a band of rows at a time as the rows come, so that no whole image is gathered before
// the file is written. Entropy coding is serial: the rows are compressed on the calling thread.
class JpegRowWriter : public ImageRowWriter {
public:
    ~JpegRowWriter() override;

    // The file Qt's JPEG writer makes of a 32-bit RGB image of that size at its default quality, byte for byte:
    // every marker before the image's own is the one Qt writes for an image like `like` (its resolution, its texts,
    // its colour profile split over APP2 markers), and the pixels are compressed with Qt's settings. Rows are 32-bit
    // RGB (0xffRRGGBB). A profile given as `icc` (for a `like` without a colour space: one Qt cannot hold) is stored
    // as it is over APP2 markers where Qt's writer stores its own. Null when Qt writes `like` in another form, the
    // profile is larger than a JPEG file holds, or the file cannot be made. A resolution given replaces the density of
    // Qt's JFIF marker; none known makes it the aspect-only density 1:1.
    static std::unique_ptr<JpegRowWriter> openRgb(const QString& path, int width, int height, const QImage& like,
                                                  const QByteArray& icc = QByteArray(),
                                                  const std::optional<ImageResolution>& resolution = std::nullopt);
    // Four 8-bit inks a pixel (C, M, Y, K) at `quality`, every channel at full resolution, stored inverted as the
    // Adobe marker says, with the CMYK profile `icc` embedded. Null when the profile is larger than a JPEG file holds
    // or the file cannot be made.
    static std::unique_ptr<JpegRowWriter> openCmyk(const QString& path, int width, int height, const QByteArray& icc,
                                                   int quality);

    bool writeRows(const uchar* rows, qsizetype stride, int count) override;
    bool commit() override;

private:
    JpegRowWriter();
    struct Settings;
    static std::unique_ptr<JpegRowWriter> open(const QString& path, const Settings& settings);
    struct State;
    std::unique_ptr<State> d;
};
