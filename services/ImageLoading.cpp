#include "ImageLoading.h"

#include "FileInUse.h"
#include "ImageServices.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Qt 6.4 names no Rec. 2020 primaries, so a Rec. 2020 image reaches the catalogue only by its ICC bytes.
QString namedSpace(QColorSpace::Primaries primaries) {
    switch (primaries) {
    case QColorSpace::Primaries::SRgb:
        return QStringLiteral("sRGB");
    case QColorSpace::Primaries::AdobeRgb:
        return QStringLiteral("Adobe RGB (1998)");
    case QColorSpace::Primaries::DciP3D65:
        return QStringLiteral("Display P3");
    case QColorSpace::Primaries::ProPhotoRgb:
        return QStringLiteral("ProPhoto RGB");
    default:
        return {};
    }
}

ProfileData profileOf(const QImage& image, const QString& suffix, const ImageLoading::Catalogue& catalogue) {
    const QColorSpace colorSpace = image.colorSpace();
    if (colorSpace.isValid()) {
        const QByteArray icc = colorSpace.iccProfile();
        if (!icc.isEmpty()) {
            return catalogue.fromEmbedded(icc, colorSpace.description());
        }
    }
    // HEIC files without a profile of their own come from devices that shoot in Display P3.
    if (suffix == "heic") {
        return catalogue.byName(QStringLiteral("Display P3"));
    }
    if (colorSpace.isValid()) {
        const QString name = namedSpace(colorSpace.primaries());
        if (!name.isEmpty()) {
            return catalogue.byName(name);
        }
    }
    return ProfileData();
}

} // namespace

const QList<QString>& ImageLoading::rawExtensions() {
    static const QList<QString> extensions = {"nef", "cr2", "cr3", "arw", "dng", "raf",
                                              "crw", "rw2", "orf", "pef", "srw"};
    return extensions;
}

const QList<QString>& ImageLoading::otherExtensions() {
    static const QList<QString> extensions = {"tif", "tiff", "png", "jpg", "jpeg", "heic", "bmp", "gif"};
    return extensions;
}

QString ImageLoading::rawWorkingFilePath(const QString& rawCacheFolder, const QString& rawPath) {
    const QByteArray digest = QCryptographicHash::hash(rawPath.toUtf8(), QCryptographicHash::Md5).toHex();
    return rawCacheFolder + QString::fromLatin1(digest) + QStringLiteral(".tiff");
}

QImage ImageLoading::load(const QString& path, bool& isRaw, ProfileData& profile, const Catalogue& catalogue) {
    isRaw = false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    QImage image;
    if (rawExtensions().contains(suffix)) {
        isRaw = true;
        const QString workingFile = rawWorkingFilePath(catalogue.rawCacheFolder, path);
        // Written, then read back: the catalogue must not remove it in between (see FileInUse).
        const FileInUse use(workingFile);
        QDir().mkpath(catalogue.rawCacheFolder);
        profile = catalogue.defaultRawProfile();
        QString resourceId;
        QString usedName;
        if (!ImageServices::openRawAndConvert2Tiff(path, workingFile, resourceId, usedName, false,
                                                   profile.description)) {
            return {};
        }
        image = ImageServices::loadTiffImage(workingFile);
        // LibRaw tags its TIFF with a profile of its own making; the pixels are in the settings' RAW space,
        // which the record names.
        image.setColorSpace(QColorSpace());
    } else {
        if (suffix == "tif" || suffix == "tiff") {
            image = ImageServices::loadTiffImage(path);
        } else if (suffix == "heic") {
            image = ImageServices::loadHEICImage(path);
        } else {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            image = reader.read();
        }
        if (image.isNull()) {
            return image;
        }
        profile = profileOf(image, suffix, catalogue);
    }
    if (profile.builtInProfile == BuiltInProfile::None) {
        profile.description = catalogue.noProfileText;
    }
    return image;
}
