#include "CmykImageReader.h"

#include "CmykInks.h"
#include "CmykJpegReader.h"
#include "CmykPicture.h"
#include "CmykTiffReader.h"
#include "IccFile.h"
#include "ParallelBands.h"
#include "reading/BoxAverage.h"
#include "reading/ImageFit.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorProfileIF.h"

#include <QDebug>

#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;

// Bands of a quarter of those a whole picture is read in, for a picture averaged to a smaller one (a thumbnail, a
// preview below 100 %): a thumbnail holds about what a JPEG's does (a megabyte or two) rather than several times as
// much, a preview little more than its own pixels, and a band still has rows enough to be decoded, converted and
// averaged on every core.
constexpr qint64 kFittingBandPixels = CmykTiffReader::kBandPixels / 4;

// Up to the pictures of today's largest cameras a thumbnail converts every pixel and averages the colours, as the
// original half shows them. Beyond, converting each pixel would cost many times what reading it does (a picture at
// the pixel limit, 2^28 pixels, took 16 s on the thumbnail road): the inks are averaged into the fit as they are
// stored, as an RGB picture's samples are, and the fit alone is converted, its colours within a few levels of the
// converted picture's (a level or two on average for a photograph's inks; more only where inks of one pixel differ
// wildly from its neighbours').
constexpr qint64 kConvertedPixels = qint64(1) << 26;

// The profile the samples are in: the embedded one, or the standard one for a file without.
std::unique_ptr<CS> cmykProfile(const QString& path, const QByteArray& embedded) {
    const QByteArray icc = CmykImageReader::profileBytes(path, embedded);
    return std::unique_ptr<CS>(icc.isEmpty() ? nullptr : CS::createProfile(icc));
}

// A band the picture could not take: the reason it gives (a lack of memory) is logged and noted as the readers' are.
bool failed(const QString& path, const CmykPicture& picture) {
    if (!picture.failure().isEmpty()) {
        ImageReadFailure::refuse(path, picture.failure());
    }
    return false;
}

// A JPEG's samples come whole from its decoder, and are converted as one band.
bool readJpeg(const QString& path, const QSize& box, CmykPicture& picture) {
    const CmykSamples samples = CmykJpegReader::read(path, box);
    return samples.isValid() && (picture.add(samples, 0, samples.height) || failed(path, picture));
}

// A band's inks averaged into the picture's share of them: 8-bit samples as they are, 16-bit ones first reduced to
// the 8 bits of the inks as a picture read whole reduces them (CmykSamples::rowAt8Bits), in `eight`, on every core.
void averageAt8Bits(const CmykSamples& band, int first, BoxAverage& average, std::vector<uchar>& eight) {
    if (band.bits == 8) {
        average.addRows(first, band.height, band.bytes.data(), band.rowBytes());
        return;
    }
    const qsizetype rowBytes = qsizetype(band.width) * 4;
    eight.resize(size_t(rowBytes) * size_t(band.height));
    ParallelBands::runRows(band.width, band.height, [&](int from, int rows) {
        for (int r = from; r < from + rows; ++r)
            band.rowAt8Bits(r, eight.data() + qsizetype(r) * rowBytes);
        return true;
    });
    average.addRows(first, band.height, eight.data(), rowBytes);
}

} // namespace

QString CmykImageReader::systemProfilePath() {
    return QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
}

QByteArray CmykImageReader::profileBytes(const QString& path, const QByteArray& embedded) {
    QByteArray icc = embedded;
    if (ImageFileColour::fit(icc, ImageFileColour::Pixels::Cmyk) == ImageFileColour::Fit::NoProfile) {
        icc = IccFile::read(systemProfilePath());
        if (icc.isEmpty()) {
            qWarning() << "No CMYK profile to read" << path << "through: the standard profile" << systemProfilePath()
                       << "cannot be read";
            return {};
        }
    }
    if (ImageFileColour::fit(icc, ImageFileColour::Pixels::Cmyk) != ImageFileColour::Fit::Fits)
        return {};
    const std::unique_ptr<CS> profile(CS::createProfile(icc));
    if (!profile || profile->dataColorSpace() != CS::cs_CMYK)
        return {};
    return icc;
}

QImage CmykImageReader::readInks(const QString& path, const ImageFileColour& colour, double scale) {
    if (colour.pixels != ImageFileColour::Pixels::Cmyk)
        return {};
    if (colour.format == ImageFileColour::Format::Jpeg)
        return CmykJpegReader::readInks(path, scale);
    const QImageIOHandler::Transformations turn = ImageOrientation::of(path);
    if (scale >= 1.0) {
        CmykPicture picture(turn);
        return readInto(path, colour, QSize(), picture);
    }
    if (colour.format != ImageFileColour::Format::Tiff)
        return {};
    QImage small;
    std::unique_ptr<BoxAverage> average;
    std::vector<uchar> eight;
    const bool read = CmykTiffReader::read(
        path,
        [&](const CmykSamples& band, int first, int height) {
            if (first == 0) {
                // The size is known with the first band: the stored picture's share, turned as it is shown.
                const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
                const QSize shown =
                    ImageFit::byFactor(quarter ? QSize(height, band.width) : QSize(band.width, height), scale);
                small = CmykInks::create(quarter ? shown.height() : shown.width(),
                                         quarter ? shown.width() : shown.height());
                if (small.isNull()) {
                    ImageReadFailure::refuse(path, QStringLiteral("there is not enough memory to hold its picture"));
                    return false;
                }
                average = std::make_unique<BoxAverage>(band.width, height, small, 4, 8, false);
            }
            // The inks are already in the picture's order: averaged from the band itself, never copied first.
            averageAt8Bits(band, first, *average, eight);
            return true;
        },
        kFittingBandPixels);
    return read ? ImageOrientation::applied(small, turn) : QImage();
}

QImage CmykImageReader::read(const QString& path, const ImageFileColour& colour, const tCM_ColorProfileIF& into,
                             const QSize& box) {
    if (colour.pixels != ImageFileColour::Pixels::Cmyk || into.dataColorSpace() != CS::cs_RGB)
        return {};
    const std::unique_ptr<CS> profile = cmykProfile(path, colour.icc);
    if (!profile)
        return {};
    CmykPicture picture(*profile, into, ImageOrientation::of(path));
    return readInto(path, colour, box, picture);
}

QImage CmykImageReader::readInto(const QString& path, const ImageFileColour& colour, const QSize& box,
                                 CmykPicture& picture) {
    bool read = false;
    if (colour.format == ImageFileColour::Format::Tiff) {
        // Each band converted as soon as it is read: the samples are never held whole.
        read = CmykTiffReader::read(path, [&](const CmykSamples& band, int first, int height) {
            return picture.add(band, first, height) || failed(path, picture);
        });
    } else if (colour.format == ImageFileColour::Format::Jpeg) {
        read = readJpeg(path, box, picture);
    }
    return read ? picture.take() : QImage();
}

std::optional<QImage> CmykImageReader::readFitting(const QString& path, const ImageFileColour& colour,
                                                   const tCM_ColorProfileIF& into, const QSize& box) {
    if (colour.format != ImageFileColour::Format::Tiff)
        return std::nullopt;
    if (colour.pixels != ImageFileColour::Pixels::Cmyk || into.dataColorSpace() != CS::cs_RGB)
        return QImage();
    const std::unique_ptr<CS> profile = cmykProfile(path, colour.icc);
    if (!profile)
        return QImage();
    const QImageIOHandler::Transformations turn = ImageOrientation::of(path);
    // Converted, the bands are averaged into `small`; averaged as inks, into `fitted`, seen as a picture of its depth.
    QImage small;
    CmykSamples fitted;
    QImage inks;
    std::unique_ptr<BoxAverage> average;
    std::unique_ptr<CmykPicture> converting;
    bool whole = false;
    const bool read = CmykTiffReader::read(
        path,
        [&](const CmykSamples& band, int first, int height) {
            if (first == 0) {
                // The size is known with the first band: a picture no larger than the fit is read whole instead.
                const QSize fit = ImageFit::storedFit(QSize(band.width, height),
                                                      turn.testFlag(QImageIOHandler::TransformationRotate90), box);
                whole = !fit.isValid();
                if (whole)
                    return false;
                if (qint64(band.width) * height <= kConvertedPixels) {
                    small = QImage(fit, QImage::Format_RGB32);
                    average = std::make_unique<BoxAverage>(band.width, height, small, 4, 8, false);
                    converting = std::make_unique<CmykPicture>(
                        *profile, into, [&](const QImage& converted, int from, int count) {
                            average->addRows(from, count, converted.constBits(), converted.bytesPerLine());
                            return true;
                        });
                } else if (fitted.allocate(fit.width(), fit.height(), band.bits)) {
                    fitted.growTo(fit.height());
                    inks = QImage(fitted.bytes.data(), fit.width(), fit.height(), fitted.rowBytes(),
                                  band.bits == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
                    average = std::make_unique<BoxAverage>(band.width, height, inks, 4, band.bits, false);
                }
                if (!average || (converting && small.isNull())) {
                    ImageReadFailure::refuse(path, QStringLiteral("there is not enough memory to hold its picture"));
                    return false;
                }
            }
            if (converting)
                return converting->add(band, first, height) || failed(path, *converting);
            average->addRows(first, band.height, band.bytes.data(), band.rowBytes());
            return true;
        },
        kFittingBandPixels);
    if (whole)
        return std::nullopt;
    if (!read)
        return QImage();
    if (converting)
        return ImageOrientation::applied(small, turn);
    CmykPicture picture(*profile, into, turn);
    if (!picture.add(fitted, 0, fitted.height)) {
        failed(path, picture);
        return QImage();
    }
    return picture.take();
}

qint64 CmykImageReader::fittingBytes(const QString& path) {
    const qint64 bands = CmykTiffReader::bandBytes(path, kFittingBandPixels);
    return bands > 0 ? 2 * bands : 0;
}
