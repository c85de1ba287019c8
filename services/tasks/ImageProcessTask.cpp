#include "ImageProcessTask.h"

#include "ColorServicesWrapper.h"
#include "Global.h"

#include <QCryptographicHash>

namespace {

QString md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Converts a copy of image; null when the conversion failed.
QImage convert(const ImageProcessRequest& request, const ProfileData& target, RenderingIntent intent, bool gamutWarning,
               unsigned int color) {
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    if (!colors || request.image.isNull())
        return QImage();
    QImage image = request.image;
    // The image as simulated before the display step is not asked for: nothing here would show it.
    if (!colors->colorMatch(image, nullptr, request.inputProfile, target, intent, false, true, request.display,
                            gamutWarning, color, nullptr, nullptr, nullptr, nullptr))
        return QImage();
    // The halves are painted as premultiplied pixels. The converted image is opaque RGB32, which is that already but
    // for the fourth byte: set in place, the picture is not copied once more (a copy of a 45-megapixel half took up
    // to 190 ms, most of it the first touch of fresh memory).
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

ImageProcessTask::ImageProcessTask(const ImageProcessRequest& request, ProcessingMode mode)
    : request(request)
    , mode(mode) {
    setAutoDelete(true);
}

QString ImageProcessTask::cacheKey(const ImageProcessRequest& request) {
    const ProfileData& target = request.targetProfile;
    const QString profilePart = target.builtInProfile == BuiltInProfile::File
                                    ? md5Hex(target.path)
                                    : QString::number(int(target.builtInProfile));
    const QString gamutPart = request.gamutWarning ? QStringLiteral("GamutOn_%1").arg(request.gamutWarningColor.name())
                                                   : QStringLiteral("GamutOff");
    const QString key = QStringLiteral("%1_%2_%3").arg(profilePart, renderingIntentName(request.intent), gamutPart);
    const ProfileData& input = request.inputProfile;
    if (input.builtInProfile == BuiltInProfile::None && request.display.profilePath.isEmpty())
        return key;
    // Fields that name what the source and display profiles are; their descriptions change no pixel.
    const QString context =
        QStringLiteral("%1\n%2\n%3")
            .arg(QString::number(int(input.builtInProfile)), input.path, request.display.profilePath);
    return md5Hex(context) + QLatin1Char('_') + key;
}

void ImageProcessTask::run() {
    ImageProcessResult result;
    result.requestId = request.requestId;
    result.sourcePath = request.sourcePath;
    result.inputProfile = request.inputProfile;
    result.cacheKey = cacheKey(request);
    if (mode == Both || mode == OriginalOnly) {
        result.originalImage = convert(request, ProfileData(), RenderingIntent::RelativeColorimetric, false, 0u);
        if (result.originalImage.isNull()) {
            emit processFailed(request.sourcePath, request.requestId);
            return;
        }
        emit originalReady(result);
    }
    if (mode == Both || mode == PreviewOnly) {
        result.previewImage = convert(request, request.targetProfile, request.intent, request.gamutWarning,
                                      request.gamutWarningColor.rgb());
        if (result.previewImage.isNull()) {
            emit processFailed(request.sourcePath, request.requestId);
            return;
        }
        emit previewReady(result);
    }
}
