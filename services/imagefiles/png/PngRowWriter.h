#pragma once

#include "reading/ImageResolution.h"
#include "writing/ImageRowWriter.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// PNG of 8-bit RGB written a band of rows at a time with the deflate of each band spread over the band threads.
// Every chunk but the image data is the one Qt's PNG writer gives an image like `like` (its colour profile, its
// resolution; the same header, but for the size), so the file says what Qt's file said; the image data is the same
// pixels, filtered row by row as libpng's adaptive filter does and deflated at zlib's default level in pieces, each
// primed with the 32 KiB that precede it, so it compresses almost as one stream would.
class PngRowWriter : public ImageRowWriter {
public:
    ~PngRowWriter() override;

    // Null when Qt's writer gives `like` (a 32-bit RGB image) another kind of header than 8-bit RGB, or the file
    // cannot be made. A profile given as `icc` (for a `like` without a colour space: one Qt cannot hold) is stored as
    // it is in an iCCP chunk where Qt's writer stores its own. A resolution given is stated in the pHYs chunk in
    // place of Qt's, and none given known leaves the file without one.
    static std::unique_ptr<PngRowWriter> open(const QString& path, int width, int height, const QImage& like,
                                              const QByteArray& icc = QByteArray(),
                                              const std::optional<ImageResolution>& resolution = std::nullopt);

    bool writeRows(const uchar* rows, qsizetype stride, int count) override;
    bool commit() override;

private:
    PngRowWriter();
    bool writeBand(const uchar* rows, qsizetype stride, int count);
    struct State;
    std::unique_ptr<State> d;
};
