#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

// One libjpeg decompression of a file, held to what a file from outside may ask: its declared size to the image
// limits, its coefficients to the decoder's memory budget, its scans to 100, and its data to what the file holds (the
// image data ending before the image, which libjpeg would make up the rest of, fails the call; so does a component
// no scan codes). A failure returns false and notes its reason (ImageReadFailure); libjpeg prints nothing.
class JpegDecoder {
public:
    explicit JpegDecoder(const QString& path);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    enum class Model { Gray, Rgb, Cmyk, Other };

    // Beyond this many scans a file is refused.
    static constexpr int kMaxScans = 100;

    // Reads the header, keeping the ICC profile markers. False when the file cannot be opened or is no JPEG.
    bool readHeader();

    // After readHeader:
    Model model() const;
    int width() const;
    int height() const;
    // The file carries the Adobe marker: its CMYK samples are stored inverted (0 is full ink), as the writers
    // that set the marker store them.
    bool hasAdobeMarker() const;
    // The ICC profile of the APP2 markers, empty when there is none or its pieces do not fit together.
    QByteArray iccProfile();
    // The bytes of coefficients libjpeg holds whole while it reads the scans of a file of several (a progressive one,
    // or one of a scan a component); 0 for a file of one scan, which is decoded as it is read.
    qint64 coefficientBytes() const;

    // Starts decoding at 1/denominator of the size (1, 2, 4 or 8): a gray file one sample a pixel, an RGB or YCbCr
    // one four (blue, green, red and 255: the bytes of a QImage::Format_RGB32 row), a CMYK or YCCK one its four
    // samples as stored.
    bool start(int denominator);
    int outputWidth() const;
    int outputHeight() const;
    int outputComponents() const;
    // Decodes the next row into row (outputWidth() x outputComponents() bytes).
    bool readRow(unsigned char* row);

    // The smallest of libjpeg's sizes (1/8, 1/4, 1/2) at which an image of that size still covers fit, as its
    // denominator; 1 when fit is empty or none does.
    static int denominatorFor(const QSize& size, const QSize& fit);
    // The largest of libjpeg's reductions that divides both sides of the stored picture exactly and still covers fit,
    // 1 when none does. An exact division keeps the decoded pixels on the grid of the whole picture's: each is the
    // image of a d x d block of it, so that scaling them on to fit lands every pixel where scaling the whole picture
    // puts it (a side of 375 pixels halved by libjpeg is 188, whose pixels no longer sit on the 187 of the whole
    // picture's half).
    static int exactDenominatorFor(const QSize& stored, const QSize& fit);

private:
    struct State;
    std::unique_ptr<State> d;
};
