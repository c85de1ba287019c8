#include "ExportTask.h"

#include "AppConfig.h"
#include "ColorServicesWrapper.h"
#include "DisplayData.h"
#include "ExportBands.h"
#include "ExportConversion.h"
#include "ExportDestination.h"
#include "ExportThumbnail.h"
#include "Global.h"
#include "ImageFileHeader.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "RegularFile.h"
#include "cmyk/CmykInks.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorImageIF.h"
#include "tiff/TiffFileRows.h"
#include "writing/FileInUse.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace {

// A failure whose reason the translated texts do not hold: the translated text, then the reason in English.
QString withReason(const QString& message, const QString& reason) {
    return message + QLatin1Char(' ') + reason;
}

// libjpeg's own limit on either side of an image (JPEG_MAX_DIMENSION); the other formats take what the image limits
// let the loaders read.
constexpr int kMaxJpegSide = 65500;

bool fitsFormat(const QString& format, const QSize& size) {
    return format != QLatin1String("JPEG") || (size.width() <= kMaxJpegSide && size.height() <= kMaxJpegSide);
}

QString tooLargeFor(const AppStrings::ExportProcess& texts, const QString& format, const QSize& size) {
    qWarning() << "[Export Failure] Too large for" << format << size;
    return withReason(texts.failedToSave, QStringLiteral("A JPEG file can be at most %1 pixels a side; this image is "
                                                         "%2 x %3 pixels. Export it as TIFF or PNG.")
                                              .arg(kMaxJpegSide)
                                              .arg(size.width())
                                              .arg(size.height()));
}

QString notEnoughMemory(const AppStrings::ExportProcess& texts) {
    return withReason(texts.failedToSave, QStringLiteral("There is not enough memory to export this image: export "
                                                         "fewer images at once or close other programs."));
}

// Why the system refused a file of the export, from errno right after the refusal: the folder named, then the
// system's own words ("No space left on device", "Permission denied").
QString refusedBy(const QString& what, const QString& folder, int error) {
    const QString where = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The %1 %2 does not exist.").arg(what, where);
    if (error == 0)
        return QStringLiteral("The %1 %2 did not take the file.").arg(what, where);
    return QStringLiteral("The %1 %2 did not take the file: %3.")
        .arg(what, where, QString::fromLocal8Bit(std::strerror(error)));
}

QString scratchPath(const QString& suffix) {
    return MiscServices::vistrelLocation(VT_Export) + QUuid::createUuid().toString(QUuid::WithBraces) + suffix;
}

} // namespace

ExportTask::ExportTask(const ExportJob& job, ExportSigner signer)
    : job(job)
    , signer(std::move(signer)) {
    setAutoDelete(true);
}

bool ExportTask::cancelled() const {
    return job.cancelFlag && job.cancelFlag->loadAcquire() != 0;
}

void ExportTask::run() {
    // Taken once: after a cancelled wait for the signing service the task touches nothing shared but its own files.
    const AppStrings::ExportProcess texts = AppConfig::shared()->strings.exportProcess;
    ExportResult result;
    result.slotId = job.slotId;
    result.sourcePath = job.sourcePath;
    QStringList scratch;
    try {
        exportInto(result, scratch, texts);
    } catch (const std::bad_alloc&) {
        // Memory ran short outside the bands (loading, the whole-image road, the thumbnails): this job fails, the
        // others go on.
        qWarning() << "[Export Failure] Not enough memory for" << job.sourcePath;
        result.success = false;
        result.cancelled = false;
        result.errorMessage = notEnoughMemory(texts);
        result.errorType = ExportResult::NoError;
    }
    // Whatever the path, the export cache folder keeps nothing of this job.
    for (const QString& path : std::as_const(scratch)) {
        QFile::remove(path);
    }
    emit resultReady(result);
}

void ExportTask::exportInto(ExportResult& result, QStringList& scratch, const AppStrings::ExportProcess& texts) {
    const auto fail = [&result](const QString& message) {
        result.success = false;
        result.errorMessage = message;
    };
    const auto cancel = [&result, &texts] {
        result.success = false;
        result.cancelled = true;
        result.errorMessage = texts.cancelled;
        result.errorType = ExportResult::NoError;
    };
    const auto announce = [this](const QString& step) { emit stepChanged(job.slotId, job.sourcePath, step); };

    if (cancelled()) {
        return cancel();
    }
    // The format comes from config.json: only the three export formats become a file name or a writer's argument.
    const QString format = ExportDestination::checkedFormat(job.exportFormat);
    if (format.isEmpty()) {
        qWarning() << "[Export Failure] Not an export format:" << job.exportFormat;
        return fail(withReason(texts.failedToSave, QStringLiteral("\"%1\" is not an export format; choose TIFF, PNG or "
                                                                  "JPEG.")
                                                       .arg(job.exportFormat)));
    }
    // The pixels a target profile describes decide the writer; a profile that cannot hold them refuses the job here,
    // before the image is read.
    const ProfileColorSpace space = ExportConversion::targetSpace(job.targetProfile);
    if (space != ProfileColorSpace::Rgb && space != ProfileColorSpace::Cmyk) {
        qWarning() << "[Export Failure] Cannot export to a profile that is neither RGB nor CMYK:"
                   << job.targetProfile.description;
        return fail(withReason(texts.colorTransformFailed,
                               QStringLiteral("Exporting to \"%1\" is not supported: choose an RGB or CMYK profile.")
                                   .arg(job.targetProfile.description)));
    }
    if (space == ProfileColorSpace::Cmyk && format == QLatin1String("PNG")) {
        qWarning() << "[Export Failure] A PNG file cannot hold CMYK pixels for" << job.targetProfile.description;
        return fail(withReason(texts.failedToSave,
                               QStringLiteral("A PNG file cannot hold the CMYK colours of \"%1\": export as TIFF or "
                                              "JPEG.")
                                   .arg(job.targetProfile.description)));
    }
    if (const QString why = Global::shared()->imageServicesWrapper->profileRefusal(format, job.targetProfile);
        !why.isEmpty())
        return fail(withReason(texts.failedToSave, why));

    announce(texts.preparing);
    // Only a regular file is read: a pipe named like the photograph would hold this task, and its cancelling, for
    // ever; a device would be read without end.
    if (const QString why = RegularFile::refusal(job.sourcePath); !why.isEmpty()) {
        qWarning().noquote() << "[Export Failure] Cannot read" << job.sourcePath << "-" << why;
        return fail(ImageReadFailure::withReason(texts.couldNotLoad, ImageReadFailure::sentence(why)));
    }
    Global* global = Global::shared();
    // The export prints at the size its source says, or states none, as its source does.
    const ImageResolution resolution = ImageFileHeader::resolution(job.sourcePath);
    // Why the source could not be read, when the readers tell: the message says so.
    const ImageReadFailure::Scope reading;
    const auto couldNotLoad = [&] {
        const QString why = reading.reasonFor(job.sourcePath);
        qWarning().noquote() << "[Export Failure] Cannot read" << job.sourcePath << "-" << why;
        return fail(ImageReadFailure::withReason(texts.couldNotLoad, why));
    };
    ProfileData inputProfile;
    // A plain RGB TIFF is read a band at a time while the bands are converted and written; every other file is read
    // whole by its loader (their decoders, and a RAW development, give the whole picture at once), then converted
    // and written in bands all the same.
    std::unique_ptr<TiffFileRows> rows = global->imageServicesWrapper->openRows(job.sourcePath, inputProfile);
    // A size the file cannot hold refuses the job before anything is read or converted.
    const QSize announced =
        rows ? QSize(rows->width(), rows->height()) : global->imageServicesWrapper->declaredSize(job.sourcePath);
    if (announced.isValid() && !fitsFormat(format, announced)) {
        return fail(tooLargeFor(texts, format, announced));
    }
    QImage image;
    if (!rows) {
        bool isRaw = false;
        image = global->imageServicesWrapper->loadImage(job.sourcePath, isRaw, inputProfile);
    }
    if (cancelled()) {
        return cancel();
    }
    if (!rows && image.isNull()) {
        return couldNotLoad();
    }
    const int width = rows ? rows->width() : image.width();
    const int height = rows ? rows->height() : image.height();
    if (!fitsFormat(format, QSize(width, height))) {
        return fail(tooLargeFor(texts, format, QSize(width, height)));
    }
    // A CMYK photograph comes as its inks, which every conversion below reads through their profile; its thumbnails
    // are shown as they look.
    const bool inksSource = !rows && CmykInks::carriedBy(inputProfile);
    // The source as loaded (a CMYK photograph's as the original half shows it on an sRGB display); a source read in
    // bands gets its thumbnail as its bands pass.
    QImage ingredientThumbnail = job.embedC2pa && !rows ? ExportThumbnail::ofWhole(image) : QImage();
    if (inksSource && !ingredientThumbnail.isNull()) {
        global->colorServicesWrapper->colorMatch(ingredientThumbnail, nullptr, inputProfile, ProfileData(),
                                                 RenderingIntent::RelativeColorimetric, false, true, DisplayData(),
                                                 false, 0, nullptr, nullptr, nullptr, nullptr);
    }

    announce(texts.applyingColor);
    if (!rows && !inksSource) {
        // In place where Qt can: the loaded picture is not held twice.
        image.convertTo(QImage::Format_RGB32);
    }
    const std::unique_ptr<ExportConversion> conversion =
        ExportConversion::prepare(inputProfile, job.targetProfile, job.intent, width, height);
    // The credentials show the export as it looks: RGB pixels as they are, ink values proofed to sRGB from the
    // source's thumbnail.
    const auto proofed = [&](QImage thumbnail) {
        global->colorServicesWrapper->colorMatch(thumbnail, nullptr, inputProfile, job.targetProfile, job.intent, false,
                                                 true, DisplayData(), false, 0, nullptr, nullptr, nullptr, nullptr);
        return thumbnail;
    };
    QImage claimThumbnail;
    std::unique_ptr<tCM_ColorImageIF> inks;
    if (!conversion) {
        // The whole image through the colour road (a camera-profile source, whose rendering is not for bands): a
        // source read in bands is gathered first.
        if (rows && !ExportBands::readWhole(*rows, image)) {
            return couldNotLoad();
        }
        if (rows && job.embedC2pa) {
            ingredientThumbnail = ExportThumbnail::ofWhole(image);
        }
        rows.reset();
        bool converted = false;
        if (space == ProfileColorSpace::Cmyk) {
            inks = ExportConversion::toCmyk(image, inputProfile, job.targetProfile, job.intent);
            converted = inks != nullptr;
        } else {
            converted = global->colorServicesWrapper->colorMatch(image, nullptr, inputProfile, job.targetProfile,
                                                                 job.intent, false, false, DisplayData(), false, 0,
                                                                 nullptr, nullptr, nullptr, nullptr) &&
                        !image.isNull();
        }
        if (cancelled()) {
            return cancel();
        }
        if (!converted) {
            return fail(texts.colorTransformFailed);
        }
        if (job.embedC2pa) {
            claimThumbnail = inks ? proofed(ExportThumbnail::ofWhole(image)) : ExportThumbnail::ofWhole(image);
        }
    }

    if (cancelled()) {
        return cancel();
    }
    announce(texts.saving);
    const QString suffix = QLatin1Char('.') + format.toLower();
    const QString finalName = ExportDestination::fileName(job.sourcePath, QDateTime::currentDateTimeUtc(), format);
    const QString temporary = scratch.emplace_back(scratchPath(suffix));
    // The working files are this job's from before they are made until it is done: Clean up leaves them alone.
    const FileInUse temporaryInUse(temporary);
    std::optional<FileInUse> signedInUse;
    bool saved = false;
    errno = 0;
    if (conversion) {
        const bool cmyk = conversion->space() == ProfileColorSpace::Cmyk;
        std::optional<ExportThumbnail> sourceBands;
        std::optional<ExportThumbnail> resultBands;
        ExportBands::Thumbnails thumbnails;
        if (job.embedC2pa && rows) {
            thumbnails.source = &sourceBands.emplace(width, height);
        }
        if (job.embedC2pa && !cmyk) {
            thumbnails.result = &resultBands.emplace(width, height);
        }
        // Read, converted and written a band at a time; the flag is seen between the bands.
        switch (ExportBands::run(
            rows.get(), image, *conversion, temporary, format, job.targetProfile, [this] { return cancelled(); },
            ExportBands::kBandPixels, thumbnails, resolution)) {
        case ExportBands::Outcome::Written:
            saved = true;
            break;
        case ExportBands::Outcome::Cancelled:
            return cancel();
        case ExportBands::Outcome::ReadFailed:
            return couldNotLoad();
        case ExportBands::Outcome::ConversionFailed:
            return fail(texts.colorTransformFailed);
        case ExportBands::Outcome::OutOfMemory:
            return fail(notEnoughMemory(texts));
        case ExportBands::Outcome::WriteFailed:
            break;
        }
        if (saved && job.embedC2pa) {
            if (sourceBands) {
                ingredientThumbnail = sourceBands->take();
            }
            // Ink values are shown proofed from the source's thumbnail; RGB results as their bands made them.
            if (!cmyk) {
                claimThumbnail = resultBands->take();
            } else {
                claimThumbnail = proofed(rows ? ingredientThumbnail : ExportThumbnail::ofWhole(image));
            }
        }
    } else {
        saved =
            inks ? global->imageServicesWrapper->saveCmykImage(*inks, temporary, format, job.targetProfile, resolution)
                 : global->imageServicesWrapper->saveImage(image, temporary, format, job.targetProfile, resolution);
    }
    const int writeError = saved ? 0 : errno;
    rows.reset();
    inks.reset();
    image = QImage();
    if (cancelled()) {
        return cancel();
    }
    if (!saved) {
        return fail(withReason(texts.failedToSave, refusedBy(QStringLiteral("working folder"),
                                                             QFileInfo(temporary).absolutePath(), writeError)));
    }

    QString placed;
    if (!job.embedC2pa) {
        errno = 0;
        placed = ExportDestination::place(temporary, job.exportFolder, finalName);
        if (placed.isEmpty()) {
            const QString why = refusedBy(QStringLiteral("export folder"), job.exportFolder, errno);
            qWarning().noquote() << "Failed to move unsigned file from temp to final destination:"
                                 << QDir(job.exportFolder).filePath(finalName) << "-" << why;
            fail(withReason(texts.failedToSave, why));
        }
    } else {
        if (cancelled()) {
            return cancel();
        }
        announce(texts.embedding);
        // The manifest names the file by the name it will have: the name is claimed before signing, so that no
        // other file can take it before the signed file is put there.
        errno = 0;
        ExportDestination::Claim claimed = ExportDestination::claim(job.exportFolder, finalName);
        if (!claimed.isValid()) {
            const QString why = refusedBy(QStringLiteral("export folder"), job.exportFolder, errno);
            qWarning().noquote() << "Failed to claim a name for the signed file in" << job.exportFolder << "-" << why;
            return fail(withReason(texts.failedToSave, why));
        }
        ExportSigningRequest request;
        request.inputPath = temporary;
        request.outputPath = scratch.emplace_back(scratchPath(QStringLiteral("_signed") + suffix));
        signedInUse.emplace(request.outputPath);
        request.sourcePath = job.sourcePath;
        request.exportFormat = format;
        request.profileName = job.targetProfile.description;
        request.title = claimed.fileName();
        request.credentials = job.contentCredentials;
        request.deviceId = job.deviceId;
        request.ingredientThumbnail = std::move(ingredientThumbnail);
        request.claimThumbnail = std::move(claimThumbnail);
        request.cancelFlag = job.cancelFlag;
        const ExportSigningOutcome outcome = signer(request);
        if (outcome.cancelled) {
            return cancel();
        }
        if (outcome.errorType != ExportResult::NoError) {
            fail(outcome.message);
            result.errorType = outcome.errorType;
        } else {
            errno = 0;
            placed = claimed.commit(request.outputPath);
            if (placed.isEmpty()) {
                const QString why = refusedBy(QStringLiteral("export folder"), job.exportFolder, errno);
                qWarning().noquote() << "Failed to move signed file from temp to final destination:"
                                     << QDir(job.exportFolder).filePath(request.title) << "-" << why;
                fail(withReason(texts.failedToSave, why));
            }
        }
    }
    result.success = !placed.isEmpty();
    // A cancellation that came while the file was written or signed still holds: the file this job put in place
    // goes again. A file that stood there before is never touched.
    if (cancelled()) {
        if (!placed.isEmpty()) {
            QFile::remove(placed);
        }
        cancel();
    }
}
