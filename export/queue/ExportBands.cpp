#include "ExportBands.h"

#include "ExportConversion.h"
#include "Global.h"
#include "ImageRowWriter.h"
#include "ImageServicesWrapper.h"
#include "TiffFileRows.h"

#include <algorithm>
#include <memory>

namespace {

// Room for `rows` rows of 32-bit pixels, four bytes a pixel for the source and the result alike.
QImage bandImage(int width, int rows) {
    return QImage(width, rows, QImage::Format_RGB32);
}

} // namespace

ExportBands::Outcome ExportBands::run(TiffFileRows* rows, const QImage& whole, const ExportConversion& conversion,
                                      const QString& path, const QString& format, const ProfileData& profile,
                                      const std::function<bool()>& cancelled) {
    const int width = rows ? rows->width() : whole.width();
    const int height = rows ? rows->height() : whole.height();
    if (width < 1 || height < 1 || (!rows && whole.format() != QImage::Format_RGB32))
        return Outcome::ReadFailed;
    const std::unique_ptr<ImageRowWriter> writer = Global::shared()->imageServicesWrapper->openRowWriter(
        path, format, profile, conversion.space() == ProfileColorSpace::Cmyk, width, height);
    if (!writer)
        return Outcome::WriteFailed;
    const int bandRows = std::max(1, std::min(height, kBandPixels / width));
    QImage source = rows ? bandImage(width, bandRows) : QImage();
    QImage result = bandImage(width, bandRows);
    if ((rows && source.isNull()) || result.isNull())
        return Outcome::WriteFailed;
    for (int first = 0; first < height; first += bandRows) {
        if (cancelled())
            return Outcome::Cancelled;
        const int count = std::min(bandRows, height - first);
        const uchar* from = nullptr;
        qsizetype fromStride = 0;
        if (rows) {
            if (!rows->readRows(count, source.bits(), source.bytesPerLine()))
                return Outcome::ReadFailed;
            from = source.constBits();
            fromStride = source.bytesPerLine();
        } else {
            from = whole.constScanLine(first);
            fromStride = whole.bytesPerLine();
        }
        if (!conversion.convert(from, fromStride, result.bits(), result.bytesPerLine(), count))
            return Outcome::ConversionFailed;
        if (!writer->writeRows(result.constBits(), result.bytesPerLine(), count))
            return Outcome::WriteFailed;
    }
    if (cancelled())
        return Outcome::Cancelled;
    return writer->commit() ? Outcome::Written : Outcome::WriteFailed;
}

bool ExportBands::readWhole(TiffFileRows& rows, QImage& image) {
    image = QImage(rows.width(), rows.height(), QImage::Format_RGB32);
    if (image.isNull() || rows.rowsRead() != 0) {
        image = QImage();
        return false;
    }
    // Band by band, so that the file's samples are never held whole beside the pixels.
    const int bandRows = std::max(1, kBandPixels / rows.width());
    for (int first = 0; first < rows.height(); first += bandRows) {
        if (!rows.readRows(std::min(bandRows, rows.height() - first), image.scanLine(first), image.bytesPerLine())) {
            image = QImage();
            return false;
        }
    }
    return true;
}
