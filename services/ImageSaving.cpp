#include "ImageSaving.h"

#include "IccFile.h"
#include "ImageServices.h"

#include <QColorSpace>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

using Writer = bool (*)(const QImage&, const QString&, const QString&);

// The path of the profile's ICC file for a writer of our own: empty for the none profile; a profile that
// cannot be resolved stops the save.
bool saveThrough(Writer writer, const QImage& image, const QString& path, const ProfileData& profile,
                 const ImageSaving::Resolver& resolve) {
    const bool none = profile.builtInProfile == BuiltInProfile::None;
    const QString iccPath = none ? QString() : resolve(profile);
    if (!none && iccPath.isEmpty()) {
        qWarning() << "Failed to resolve a required profile to a physical path. Aborting save for:" << path;
        return false;
    }
    return writer(image, path, iccPath);
}

} // namespace

bool ImageSaving::save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                       const Resolver& resolve) {
    const QDir folder = QFileInfo(path).dir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        qWarning() << "Could not create destination directory for export:" << folder.absolutePath();
        return false;
    }
    const QString upper = format.toUpper();
    if (upper == QLatin1String("TIFF")) {
        return saveAsTIFF(image, path, profile, resolve);
    }
    if (upper == QLatin1String("DNG")) {
        return saveAsDNG(image, path, profile, resolve);
    }
    if (upper == QLatin1String("HEIC")) {
        return saveAsHEIC(image, path, profile, resolve);
    }

    QImage copy = image;
    if (profile.builtInProfile != BuiltInProfile::None) {
        const QString resolved = resolve(profile);
        if (resolved.isEmpty()) {
            qWarning() << "Could not resolve profile to a valid path. Aborting save for:" << path;
            return false;
        }
        const QByteArray icc = IccFile::read(resolved);
        if (icc.isEmpty()) {
            qWarning() << "Could not open resolved profile file for reading:" << resolved;
            return false;
        }
        // The pixels are RGB: a CMYK or gray profile would not describe them.
        if (!IccFile::describesRgb(icc)) {
            qWarning() << "Cannot store RGB pixels under a profile of colour space" << IccFile::dataColorSpace(icc)
                       << "(" << resolved << "). Aborting save for:" << path;
            return false;
        }
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(icc);
        if (colorSpace.isValid()) {
            copy.setColorSpace(colorSpace);
        } else {
            qWarning() << "Could not create valid QColorSpace from profile, saving untagged:" << resolved;
        }
    }
    // Written beside the destination and renamed into place once whole.
    QSaveFile file(path);
    const bool saved =
        file.open(QIODevice::WriteOnly) && copy.save(&file, format.toUtf8().constData(), -1) && file.commit();
    if (!saved) {
        qWarning() << "Failed to save image to" << path;
    }
    return saved;
}

bool ImageSaving::saveAsTIFF(const QImage& image, const QString& path, const ProfileData& profile,
                             const Resolver& resolve) {
    return saveThrough(&ImageServices::saveImageAsTIFF, image, path, profile, resolve);
}

bool ImageSaving::saveAsDNG(const QImage& image, const QString& path, const ProfileData& profile,
                            const Resolver& resolve) {
    return saveThrough(&ImageServices::saveImageAsDNG, image, path, profile, resolve);
}

bool ImageSaving::saveAsHEIC(const QImage& image, const QString& path, const ProfileData& profile,
                             const Resolver& resolve) {
    return saveThrough(&ImageServices::saveImageAsHEIC, image, path, profile, resolve);
}
