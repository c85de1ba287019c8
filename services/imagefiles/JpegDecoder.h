#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One libjpeg decompression of a file, for what Qt's JPEG reader does not give: the colour model and the ICC
// profile of the header, and CMYK samples as they are stored. A libjpeg error ends the call in progress, which
// returns false, and so does image data that ends before the image (libjpeg would make up the rest); libjpeg
// prints nothing.
class JpegDecoder {
public:
    explicit JpegDecoder(const QString& path);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    enum class Model { Gray, Rgb, Cmyk, Other };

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

    // Starts decoding a CMYK file at 1/denominator of its size (1, 2, 4 or 8), four samples a pixel.
    bool startCmyk(int denominator);
    int outputWidth() const;
    int outputHeight() const;
    // Decodes the next row into row (outputWidth() x 4 bytes); the samples as stored.
    bool readRow(unsigned char* row);

private:
    struct State;
    std::unique_ptr<State> d;
};
