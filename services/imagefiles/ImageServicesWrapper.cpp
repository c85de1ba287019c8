#include "ImageServicesWrapper.h"

#include "AppConfig.h"
#include "Global.h"
#include "ImageLoading.h"
#include "ImageSaving.h"
#include "ImageServices.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "RegularFile.h"
#include "SettingsService.h"
#include "cmyk/CmykImageWriter.h"
#include "heic/HeicImageReader.h"
#include "raw/RawDeveloper.h"
#include "reading/ImageCompositing.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorProfileIF.h"
#include "tiff/TiffFileRows.h"
#include "writing/ImageRowWriter.h"

#include <QColorSpace>
#include <QFileInfo>

#include <memory>

namespace {

QString lowerSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// What reading needs of the registry's services. The settings' RAW space is read through its locked accessor:
// this runs on worker threads while the GUI thread may change the setting.
ImageLoading::Catalogue registryCatalogue() {
    Global* global = Global::shared();
    ImageLoading::Catalogue catalogue;
    catalogue.defaultRawProfile = [global] { return global->settingsService->defaultRawColorSpace(); };
    catalogue.fromEmbedded = [global](const QByteArray& icc, const QString& name) {
        return global->profileService->createProfileFromEmbeddedData(icc, name);
    };
    catalogue.byName = [global](const QString& name) { return global->profileService->getProfileByName(name); };
    catalogue.noProfileText = AppConfig::shared()->strings.misc.noProfile;
    catalogue.rawCacheFolder = MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/");
    return catalogue;
}

// Only regular files are read: a pipe or a device named like an image would hold the reading thread for ever. A
// refusal is said (logged and noted for the user) where the road reads the picture; the questions asked before it
// (its rows, its size, its memory) just get no answer.
bool readable(const QString& path, bool say) {
    const QString why = RegularFile::refusal(path);
    if (why.isEmpty())
        return true;
    if (say)
        ImageReadFailure::refuse(path, why);
    return false;
}

QString resolveThroughCatalogue(const ProfileData& profile) {
    return Global::shared()->profileService->resolveProfileToPath(profile);
}

} // namespace

QImage ImageServicesWrapper::loadImage(const QString& path, bool& isRaw, ProfileData& profile, QString* failure,
                                       double scale) const {
    const ImageReadFailure::Scope reading;
    const QImage image =
        readable(path, true) ? ImageLoading::load(path, isRaw, profile, registryCatalogue(), scale) : QImage();
    if (image.isNull() && failure)
        *failure = reading.reasonFor(path);
    return image;
}

std::unique_ptr<TiffFileRows> ImageServicesWrapper::openRows(const QString& path, ProfileData& profile) const {
    if (!readable(path, false))
        return nullptr;
    return ImageLoading::openRows(path, profile, registryCatalogue());
}

std::unique_ptr<ImageRowWriter>
ImageServicesWrapper::openRowWriter(const QString& path, const QString& format, const ProfileData& profile, bool cmyk,
                                    int width, int height, const std::optional<ImageResolution>& resolution) const {
    if (cmyk)
        return CmykImageWriter::openRows(path, format, resolveThroughCatalogue(profile), width, height,
                                         resolution.value_or(ImageResolution()));
    return ImageSaving::openRows(path, format, profile, width, height, &resolveThroughCatalogue, resolution);
}

QString ImageServicesWrapper::profileRefusal(const QString& format, const ProfileData& profile) const {
    return ImageSaving::profileRefusal(format, profile, &resolveThroughCatalogue);
}

bool ImageServicesWrapper::saveImage(const QImage& image, const QString& path, const QString& format,
                                     const ProfileData& profile,
                                     const std::optional<ImageResolution>& resolution) const {
    return ImageSaving::save(image, path, format, profile, &resolveThroughCatalogue, resolution);
}

bool ImageServicesWrapper::saveImageAsTIFF(const QImage& image, const QString& path, const ProfileData& profile) const {
    return ImageSaving::saveAsTIFF(image, path, profile, &resolveThroughCatalogue);
}

bool ImageServicesWrapper::saveImageAsDNG(const QImage& image, const QString& path, const ProfileData& profile) const {
    return ImageSaving::saveAsDNG(image, path, profile, &resolveThroughCatalogue);
}

bool ImageServicesWrapper::saveImageAsHEIC(const QImage& image, const QString& path, const ProfileData& profile) const {
    return ImageSaving::saveAsHEIC(image, path, profile, &resolveThroughCatalogue);
}

bool ImageServicesWrapper::saveCmykImage(const tCM_ColorImageIF& image, const QString& path, const QString& format,
                                         const ProfileData& profile, const ImageResolution& resolution) const {
    return CmykImageWriter::save(image, path, format, resolveThroughCatalogue(profile), resolution);
}

bool ImageServicesWrapper::isRawType(const QString& path) const {
    return ImageLoading::isRaw(path);
}

QList<QString> ImageServicesWrapper::getSupportedExtensions(bool raw, bool other) const {
    QList<QString> extensions;
    if (raw) {
        extensions += ImageLoading::rawExtensions();
    }
    if (other) {
        extensions += ImageLoading::otherExtensions();
    }
    return extensions;
}

QImage ImageServicesWrapper::loadThumbnail(const QString& path, QByteArray* profile, QString* failure) const {
    const ImageReadFailure::Scope reading;
    const QString suffix = lowerSuffix(path);
    if (!readable(path, true)) {
        if (failure)
            *failure = reading.reason();
        return QImage();
    }
    QImage image;
    if (suffix == "heic") {
        // Over white as the loader lays it.
        image = HeicImageReader::readFitting(path, QSize(ImageFit::thumbnailWidth, ImageFit::thumbnailHeight));
        ImageCompositing::overWhite(image);
        // As loadImage takes it: the profile the file carries, else Display P3.
        if (profile && !image.isNull()) {
            const std::unique_ptr<tCM_ColorProfileIF> p3(tCM_ColorProfileIF::createDCIP3Profile());
            *profile = image.colorSpace().isValid() ? image.colorSpace().iccProfile()
                       : p3                         ? p3->buffer()
                                                    : QByteArray();
        }
    } else if (ImageLoading::isRaw(path)) {
        // Developed into sRGB, by the rule the load follows: a file of another kind never goes to LibRaw, and is read
        // by what it holds, as the load reads it.
        image = loadRawThumbnail(path);
    } else {
        image = ImageLoading::thumbnailSource(path, profile);
    }
    if (image.isNull() && failure)
        *failure = reading.reasonFor(path);
    return image;
}

qint64 ImageServicesWrapper::thumbnailMemory(const QString& path) const {
    return readable(path, false) ? ImageLoading::thumbnailMemory(path) : 0;
}

QSize ImageServicesWrapper::declaredSize(const QString& path) const {
    return readable(path, false) ? ImageLoading::declaredSize(path) : QSize();
}

QImage ImageServicesWrapper::loadRawThumbnail(const QString& path) const {
    return readable(path, true) ? RawDeveloper::thumbnail(path) : QImage();
}
