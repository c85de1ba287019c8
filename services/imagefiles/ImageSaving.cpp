#include "ImageSaving.h"

#include "IccFile.h"
#include "ImageServices.h"
#include "JpegRowWriter.h"
#include "PngRowWriter.h"

#include <QColorSpace>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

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

namespace {

bool ensureFolder(const QString& path) {
    const QDir folder = QFileInfo(path).dir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        qWarning() << "Could not create destination directory for export:" << folder.absolutePath();
        return false;
    }
    return true;
}

// The image as Qt's writer is to store it: tagged with the profile's colour space (the none profile keeps the
// image's own). False, with a warning, when the profile cannot be resolved, read or does not describe RGB pixels.
bool taggedForQt(QImage& image, const QString& path, const ProfileData& profile, const ImageSaving::Resolver& resolve) {
    if (profile.builtInProfile == BuiltInProfile::None)
        return true;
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
        qWarning() << "Cannot store RGB pixels under a profile of colour space" << IccFile::dataColorSpace(icc) << "("
                   << resolved << "). Aborting save for:" << path;
        return false;
    }
    const QColorSpace colorSpace = QColorSpace::fromIccProfile(icc);
    if (colorSpace.isValid())
        image.setColorSpace(colorSpace);
    else
        qWarning() << "Could not create valid QColorSpace from profile, saving untagged:" << resolved;
    return true;
}

bool isPng(const QString& format) {
    return format.toUpper() == QLatin1String("PNG");
}

bool isJpeg(const QString& format) {
    const QString upper = format.toUpper();
    return upper == QLatin1String("JPEG") || upper == QLatin1String("JPG");
}

// Rows gathered into a whole image for a writer that needs one (Qt's writers of the other formats), written at
// commit.
class WholeImageRows : public ImageRowWriter {
public:
    WholeImageRows(const QString& path, const QString& format, const ProfileData& profile,
                   const ImageSaving::Resolver& resolve, int width, int height)
        : m_path(path)
        , m_format(format)
        , m_profile(profile)
        , m_resolve(resolve)
        , m_image(width, height, QImage::Format_RGB32) {}

    bool writeRows(const uchar* rows, qsizetype stride, int count) override {
        if (m_image.isNull() || count < 1 || m_next + count > m_image.height())
            return false;
        const qsizetype line = qsizetype(m_image.width()) * 4;
        for (int y = 0; y < count; ++y, ++m_next)
            std::memcpy(m_image.scanLine(m_next), rows + qsizetype(y) * stride, size_t(line));
        return true;
    }
    bool commit() override {
        // Tagged here, where nothing else holds the image: tagging a copy would make Qt copy every pixel.
        return m_next == m_image.height() && taggedForQt(m_image, m_path, m_profile, m_resolve) &&
               ImageSaving::save(m_image, m_path, m_format, ProfileData(), m_resolve);
    }

private:
    QString m_path;
    QString m_format;
    ProfileData m_profile;
    ImageSaving::Resolver m_resolve;
    QImage m_image;
    int m_next = 0;
};

} // namespace

std::unique_ptr<ImageRowWriter> ImageSaving::openRows(const QString& path, const QString& format,
                                                      const ProfileData& profile, int width, int height,
                                                      const Resolver& resolve) {
    if (width < 1 || height < 1 || !ensureFolder(path))
        return nullptr;
    const QString upper = format.toUpper();
    if (upper == QLatin1String("TIFF")) {
        const bool none = profile.builtInProfile == BuiltInProfile::None;
        const QString iccPath = none ? QString() : resolve(profile);
        if (!none && iccPath.isEmpty()) {
            qWarning() << "Failed to resolve a required profile to a physical path. Aborting save for:" << path;
            return nullptr;
        }
        return ImageServices::openTiffRows(path, iccPath, width, height);
    }
    if (isPng(format) || isJpeg(format)) {
        // What Qt would write of the whole image but its pixels: the rows' writer copies it.
        QImage like(1, 1, QImage::Format_RGB32);
        like.fill(Qt::black);
        if (!taggedForQt(like, path, profile, resolve))
            return nullptr;
        if (isPng(format)) {
            if (std::unique_ptr<PngRowWriter> png = PngRowWriter::open(path, width, height, like))
                return png;
        } else if (std::unique_ptr<JpegRowWriter> jpeg = JpegRowWriter::openRgb(path, width, height, like)) {
            return jpeg;
        }
    }
    return std::make_unique<WholeImageRows>(path, format, profile, resolve, width, height);
}

bool ImageSaving::save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                       const Resolver& resolve) {
    if (!ensureFolder(path))
        return false;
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
    // A 32-bit RGB image goes to PNG through the writer that deflates on all cores; it stores what Qt's writer
    // would store of this image, but for the compressed bytes.
    if (isPng(format) && copy.format() == QImage::Format_RGB32 && !copy.isNull()) {
        QImage like = copy.copy(0, 0, 1, 1);
        if (!taggedForQt(like, path, profile, resolve))
            return false;
        if (std::unique_ptr<PngRowWriter> png = PngRowWriter::open(path, copy.width(), copy.height(), like)) {
            const bool saved = png->writeRows(copy.constBits(), copy.bytesPerLine(), copy.height()) && png->commit();
            if (!saved)
                qWarning() << "Failed to save image to" << path;
            return saved;
        }
    }
    if (!taggedForQt(copy, path, profile, resolve))
        return false;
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
