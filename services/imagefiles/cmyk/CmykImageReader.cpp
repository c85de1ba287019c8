#include "CmykImageReader.h"

#include "CmykInks.h"
#include "CmykJpegReader.h"
#include "CmykPicture.h"
#include "CmykTiffReader.h"
#include "IccFile.h"
#include "reading/BoxAverage.h"
#include "reading/ImageFit.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorProfileIF.h"

#include <QDebug>

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;

// Bands of a sixteenth of those a whole picture is read in: nothing is placed, and a thumbnail holds about what a
// JPEG's does (a megabyte or two) rather than several times as much. Larger bands only let one thumbnail's conversion
// spread over cores the catalogue's other workers leave idle.
constexpr qint64 kFittingBandPixels = CmykTiffReader::kBandPixels / 16;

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
    const QImageIOHandler::Transformations turn = ImageOrientation::of(path);
    if (scale >= 1.0 || colour.format != ImageFileColour::Format::Tiff) {
        CmykPicture picture(turn);
        const QImage whole = readInto(path, colour, QSize(), picture);
        // The inks' layout scales its four channels alike (CmykInks).
        return whole.isNull() || scale >= 1.0 ? whole
                                              : whole.scaled(ImageFit::byFactor(whole.size(), scale),
                                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage small;
    std::unique_ptr<BoxAverage> average;
    CmykPicture picture([&](const QImage& inks, int first, int count) {
        for (int y = 0; y < count; ++y)
            average->add(first + y, inks.constScanLine(y));
        return true;
    });
    const bool read = CmykTiffReader::read(path, [&](const CmykSamples& band, int first, int height) {
        if (first == 0) {
            // The size is known with the first band: the stored picture's share, turned as it is shown.
            const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
            const QSize shown =
                ImageFit::byFactor(quarter ? QSize(height, band.width) : QSize(band.width, height), scale);
            small =
                CmykInks::create(quarter ? shown.height() : shown.width(), quarter ? shown.width() : shown.height());
            if (small.isNull()) {
                ImageReadFailure::refuse(path, QStringLiteral("there is not enough memory to hold its picture"));
                return false;
            }
            average = std::make_unique<BoxAverage>(band.width, height, small, 4, 8, false);
        }
        return picture.add(band, first, height) || failed(path, picture);
    });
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
    QImage small;
    std::unique_ptr<BoxAverage> average;
    bool whole = false;
    CmykPicture picture(*profile, into, [&](const QImage& converted, int first, int count) {
        for (int y = 0; y < count; ++y)
            average->add(first + y, converted.constScanLine(y));
        return true;
    });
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
                small = QImage(fit, QImage::Format_RGB32);
                if (small.isNull()) {
                    ImageReadFailure::refuse(path, QStringLiteral("there is not enough memory to hold its picture"));
                    return false;
                }
                average = std::make_unique<BoxAverage>(band.width, height, small, 4, 8, false);
            }
            return picture.add(band, first, height) || failed(path, picture);
        },
        kFittingBandPixels);
    if (whole)
        return std::nullopt;
    return read ? ImageOrientation::applied(small, turn) : QImage();
}

qint64 CmykImageReader::fittingBytes(const QString& path) {
    const qint64 bands = CmykTiffReader::bandBytes(path, kFittingBandPixels);
    return bands > 0 ? 2 * bands : 0;
}
