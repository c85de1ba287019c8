#include "ImageServicesWrapper.h"

#include "ImageServices.h"
#include "RawDeveloper.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace {

const QList<QString> kRawExtensions = {"nef", "cr2", "cr3", "arw", "dng", "raf", "crw", "rw2", "orf", "pef", "srw"};
const QList<QString> kOtherExtensions = {"tif", "tiff", "png", "jpg", "jpeg", "heic", "bmp", "gif"};

const QSize kThumbnailSourceBox(160, 120);

QString lowerSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

} // namespace

bool ImageServicesWrapper::isRawType(const QString& path) const {
    return kRawExtensions.contains(lowerSuffix(path));
}

QList<QString> ImageServicesWrapper::getSupportedExtensions(bool raw, bool other) const {
    QList<QString> extensions;
    if (raw) {
        extensions += kRawExtensions;
    }
    if (other) {
        extensions += kOtherExtensions;
    }
    return extensions;
}

QImage ImageServicesWrapper::loadThumbnail(const QString& path) const {
    const QString suffix = lowerSuffix(path);
    if (suffix == "tif" || suffix == "tiff") {
        return ImageServices::loadTiffImage(path);
    }
    if (suffix == "heic") {
        return ImageServices::loadHEICImage(path);
    }
    if (!kOtherExtensions.contains(suffix)) {
        // RAW files, and files of any other kind, which LibRaw may still know.
        return loadRawThumbnail(path);
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (reader.supportsOption(QImageIOHandler::Size)) {
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            reader.setScaledSize(size.scaled(kThumbnailSourceBox, Qt::KeepAspectRatio));
        }
    }
    return reader.read();
}

QImage ImageServicesWrapper::loadRawThumbnail(const QString& path) const {
    return RawDeveloper::thumbnail(path);
}
