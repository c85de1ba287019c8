#include "ImageCompositing.h"

#include "ParallelBands.h"

#include <QRgba64>

#include <algorithm>

namespace {

// Over white: c a + white (1 - a), rounded. Premultiplied samples already hold c a.
inline uint over8(uint c, uint a) {
    return (c * a + 255u * (255u - a) + 127u) / 255u;
}
inline uint over16(quint64 c, quint64 a) {
    return uint((c * a + 65535u * (65535u - a) + 32767u) / 65535u);
}

QRgb overWhite(QRgb p) {
    const uint a = qAlpha(p);
    return qRgb(int(over8(qRed(p), a)), int(over8(qGreen(p), a)), int(over8(qBlue(p), a)));
}

// Inks over the paper, which carries none: c a + 0 (1 - a), rounded; premultiplied inks hold c a already.
template <typename Sample, typename Wide>
void inksOver(Sample* inks, const Sample* alpha, qsizetype count, bool associated) {
    constexpr Wide top = Wide(Sample(~Sample(0)));
    for (qsizetype i = 0; i < count; ++i, inks += 4) {
        const Wide a = alpha[i];
        for (int c = 0; c < 4; ++c)
            inks[c] = associated ? Sample(std::min<Wide>(inks[c], a)) : Sample((Wide(inks[c]) * a + top / 2) / top);
    }
}

enum class Layout { Argb32, Rgba8888, Rgba64 };

// Every row over white, on the band threads; the format's bytes keep their order.
bool compositeRows(QImage& image, Layout layout, bool premultiplied) {
    uchar* bits = image.bits();
    if (!bits)
        return false;
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    return ParallelBands::runRows(width, image.height(), [=](int first, int count) {
        for (int y = first; y < first + count; ++y) {
            uchar* row = bits + qsizetype(y) * stride;
            switch (layout) {
            case Layout::Argb32: {
                auto* p = reinterpret_cast<QRgb*>(row);
                for (int x = 0; x < width; ++x) {
                    const uint a = qAlpha(p[x]);
                    p[x] = premultiplied ? qRgb(qRed(p[x]) + 255 - int(a), qGreen(p[x]) + 255 - int(a),
                                                qBlue(p[x]) + 255 - int(a))
                                         : overWhite(p[x]);
                }
                break;
            }
            case Layout::Rgba8888:
                for (int x = 0; x < width; ++x, row += 4) {
                    const uint a = row[3];
                    for (int c = 0; c < 3; ++c)
                        row[c] = uchar(premultiplied ? row[c] + 255 - a : over8(row[c], a));
                    row[3] = 255;
                }
                break;
            case Layout::Rgba64: {
                auto* p = reinterpret_cast<QRgba64*>(row);
                for (int x = 0; x < width; ++x) {
                    const quint64 a = p[x].alpha();
                    const auto over = [&](quint16 c) {
                        return quint16(premultiplied ? uint(c) + 65535u - uint(a) : over16(c, a));
                    };
                    p[x] = QRgba64::fromRgba64(over(p[x].red()), over(p[x].green()), over(p[x].blue()), 65535);
                }
                break;
            }
            }
        }
        return true;
    });
}

} // namespace

void ImageCompositing::overWhite(QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel())
        return;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        QList<QRgb> colours = image.colorTable();
        for (QRgb& colour : colours)
            colour = ::overWhite(colour);
        image.setColorTable(colours);
        return;
    }
    // Formats the rows are composited in as they are; any other one is converted to the nearest of them first.
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        break;
    default:
        image.convertTo(image.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        break;
    }
    const QImage::Format format = image.format();
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied ||
                               format == QImage::Format_RGBA8888_Premultiplied ||
                               format == QImage::Format_RGBA64_Premultiplied;
    Layout layout = Layout::Argb32;
    QImage::Format opaque = QImage::Format_RGB32;
    if (format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied) {
        layout = Layout::Rgba8888;
        opaque = QImage::Format_RGBX8888;
    } else if (format == QImage::Format_RGBA64 || format == QImage::Format_RGBA64_Premultiplied) {
        layout = Layout::Rgba64;
        opaque = QImage::Format_RGBX64;
    } else if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied) {
        image = QImage();
        return;
    }
    if (!compositeRows(image, layout, premultiplied)) {
        image = QImage();
        return;
    }
    // The same bytes, now opaque: read as the format without alpha.
    image.reinterpretAsFormat(opaque);
}

void ImageCompositing::inksOverPaper(uchar* inks, const uchar* alpha, qsizetype count, bool associated) {
    inksOver<uchar, uint>(inks, alpha, count, associated);
}

void ImageCompositing::inksOverPaper(quint16* inks, const quint16* alpha, qsizetype count, bool associated) {
    inksOver<quint16, quint64>(inks, alpha, count, associated);
}
