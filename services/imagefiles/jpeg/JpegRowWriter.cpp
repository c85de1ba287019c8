#include "JpegRowWriter.h"

#include "JpegErrorManager.h"
#include "writing/IccEmbedding.h"
#include "writing/StagedFile.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <utility>
#include <vector>

#include <csetjmp>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

// The quality Qt's JPEG writer takes when it is given none (-1), as every RGB export is saved.
constexpr int kQtDefaultQuality = 75;

struct Marker {
    int code;
    QByteArray data;
};

} // namespace

// What the compressor is set up with before the first row; only C calls on these happen under the jump point.
struct JpegRowWriter::Settings {
    int width = 0;
    int height = 0;
    bool cmyk = false;
    int quality = kQtDefaultQuality;
    // Written as they are after the start of the file, before the image's own markers: Qt's, then the profile's.
    std::vector<Marker> markers;
};

namespace {

// The markers that precede the image's own (APPn and comments) in a JPEG file; false when the bytes are no JPEG
// file or end inside a marker.
bool leadingMarkers(const QByteArray& file, std::vector<Marker>& markers) {
    const auto byte = [&file](qsizetype at) { return static_cast<unsigned char>(file.at(at)); };
    if (file.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= file.size() && byte(at) == 0xFF) {
        const int code = byte(at + 1);
        if (!((code >= 0xE0 && code <= 0xEF) || code == 0xFE))
            return true;
        const int length = qFromBigEndian<quint16>(file.constData() + at + 2);
        if (length < 2 || at + 2 + length > file.size())
            return false;
        markers.push_back({code, file.mid(at + 4, length - 2)});
        at += 2 + length;
    }
    return false;
}

} // namespace

struct JpegRowWriter::State {
    explicit State(const QString& path)
        : staged(path) {}
    ~State() {
        if (started)
            jpeg_destroy_compress(&info);
        if (file)
            std::fclose(file);
    }

    // Every call into libjpeg sits in a function of its own that sets the jump point; only C objects live between
    // it and the calls that may jump back.
    bool start(const Settings& s) {
        info.err = error.install();
        if (setjmp(error.jump))
            return false;
        jpeg_create_compress(&info);
        started = true;
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(s.width);
        info.image_height = JDIMENSION(s.height);
        info.input_components = s.cmyk ? 4 : 3;
        info.in_color_space = s.cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        if (s.cmyk) {
            // Ink values are not compressed as luma and chroma: each channel keeps its full resolution.
            jpeg_set_colorspace(&info, JCS_CMYK);
            info.write_Adobe_marker = TRUE;
        } else {
            // Qt's own JFIF marker is among the markers copied.
            info.write_JFIF_header = FALSE;
        }
        jpeg_set_quality(&info, s.quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        for (size_t i = 0; i < s.markers.size(); ++i)
            jpeg_write_marker(&info, s.markers[i].code, reinterpret_cast<const JOCTET*>(s.markers[i].data.constData()),
                              unsigned(s.markers[i].data.size()));
        return true;
    }
    bool writeRow() {
        if (setjmp(error.jump))
            return false;
        JSAMPROW rows[1] = {this->row.data()};
        jpeg_write_scanlines(&info, rows, 1);
        return true;
    }
    bool finish() {
        if (setjmp(error.jump))
            return false;
        jpeg_finish_compress(&info);
        return true;
    }

    StagedFile staged;
    FILE* file = nullptr;
    jpeg_compress_struct info{};
    JpegErrorManager error;
    std::vector<unsigned char> row;
    bool cmyk = false;
    bool started = false;
    bool ok = false;
};

JpegRowWriter::JpegRowWriter() = default;
JpegRowWriter::~JpegRowWriter() = default;

std::unique_ptr<JpegRowWriter> JpegRowWriter::open(const QString& path, const Settings& settings) {
    std::unique_ptr<JpegRowWriter> writer(new JpegRowWriter);
    writer->d = std::make_unique<State>(path);
    State& d = *writer->d;
    d.cmyk = settings.cmyk;
    d.row.resize(size_t(settings.width) * (settings.cmyk ? 4 : 3));
    if (d.staged.temporaryPath().isEmpty())
        return nullptr;
    d.file = std::fopen(QFile::encodeName(d.staged.temporaryPath()).constData(), "wb");
    d.ok = d.file && d.start(settings);
    return d.ok ? std::move(writer) : nullptr;
}

namespace {

// The profile's APP2 markers after the others; false when the profile is larger than a JPEG file holds.
bool addProfile(std::vector<Marker>& markers, const QByteArray& icc) {
    if (icc.isEmpty())
        return true;
    const QList<QByteArray> parts = IccEmbedding::jpegMarkers(icc);
    for (const QByteArray& part : parts)
        markers.push_back({JPEG_APP0 + 2, part});
    return !parts.isEmpty();
}

} // namespace

std::unique_ptr<JpegRowWriter> JpegRowWriter::openRgb(const QString& path, int width, int height, const QImage& like,
                                                      const QByteArray& icc,
                                                      const std::optional<ImageResolution>& resolution) {
    if (width < 1 || height < 1 || like.format() != QImage::Format_RGB32)
        return nullptr;
    // Qt writes the markers of `like` as it writes them of any image of its kind; its pixels are left behind.
    QByteArray qt;
    QBuffer buffer(&qt);
    Settings s;
    if (!buffer.open(QIODevice::WriteOnly) || !like.save(&buffer, "JPEG", -1) || !leadingMarkers(qt, s.markers) ||
        !addProfile(s.markers, icc))
        return nullptr;
    if (resolution) {
        for (Marker& marker : s.markers)
            if (marker.code == JPEG_APP0)
                marker.data = resolution->intoJfif(marker.data);
    }
    s.width = width;
    s.height = height;
    return open(path, s);
}

std::unique_ptr<JpegRowWriter> JpegRowWriter::openCmyk(const QString& path, int width, int height,
                                                       const QByteArray& icc, int quality) {
    if (width < 1 || height < 1)
        return nullptr;
    Settings s;
    s.width = width;
    s.height = height;
    s.cmyk = true;
    s.quality = quality;
    // After the Adobe marker libjpeg writes, where libjpeg's own ICC writer puts the profile.
    if (!addProfile(s.markers, icc))
        return nullptr;
    return open(path, s);
}

bool JpegRowWriter::writeRows(const uchar* rows, qsizetype stride, int count) {
    if (!d->ok || count < 1 || d->info.next_scanline + JDIMENSION(count) > d->info.image_height)
        return d->ok = false;
    const size_t width = d->info.image_width;
    for (int y = 0; y < count && d->ok; ++y) {
        const uchar* from = rows + qsizetype(y) * stride;
        unsigned char* to = d->row.data();
        if (d->cmyk) {
            // Stored inverted, as the Adobe marker says: 0 is full ink.
            for (size_t i = 0; i < width * 4; ++i)
                to[i] = static_cast<unsigned char>(255 - from[i]);
        } else {
            const QRgb* pixels = reinterpret_cast<const QRgb*>(from);
            for (size_t x = 0; x < width; ++x) {
                *to++ = static_cast<unsigned char>(qRed(pixels[x]));
                *to++ = static_cast<unsigned char>(qGreen(pixels[x]));
                *to++ = static_cast<unsigned char>(qBlue(pixels[x]));
            }
        }
        d->ok = d->writeRow();
    }
    return d->ok;
}

bool JpegRowWriter::commit() {
    if (!d->ok || d->info.next_scanline != d->info.image_height || !d->finish())
        return d->ok = false;
    // libjpeg has handed every byte to stdio; stdio's buffer is written out and the file closed, each checked.
    FILE* file = std::exchange(d->file, nullptr);
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    return d->ok = std::fclose(file) == 0 && written && d->staged.commit(durability());
}
