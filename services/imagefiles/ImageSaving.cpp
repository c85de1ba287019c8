#include "ImageSaving.h"

#include "IccFile.h"
#include "ImageServices.h"
#include "jpeg/JpegRowWriter.h"
#include "png/PngRowWriter.h"
#include "writing/IccEmbedding.h"
#include "writing/StagedFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

using Writer = std::function<bool(const QImage&, const QString&, const QString&)>;

// The path of the profile's ICC file for a writer of our own: empty for the none profile; a profile that
// cannot be resolved stops the save.
bool saveThrough(const Writer& writer, const QImage& image, const QString& path, const ProfileData& profile,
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

bool isPng(const QString& format) {
    return format.toUpper() == QLatin1String("PNG");
}

// How the profile reaches a file of a Qt format: with the none profile the image keeps its own colour space; a
// profile Qt's colour space holds is handed to Qt's writer, which stores its bytes as they are (the files as they
// have always been); any other profile's bytes a JPEG or PNG writer of ours stores itself.
struct QtProfile {
    bool keepOwn = true;
    QColorSpace colorSpace; // for Qt's writer
    QByteArray bytes;       // for our own storing, when Qt's colour space cannot hold the profile

    // The image as Qt's writer is to see it.
    void tag(QImage& image) const {
        if (!keepOwn)
            image.setColorSpace(colorSpace);
    }
};

// False, with a warning, when the profile cannot be resolved, read, does not describe RGB pixels or is larger than
// the format holds.
bool qtProfile(const QString& path, const QString& format, const ProfileData& profile,
               const ImageSaving::Resolver& resolve, QtProfile* out) {
    *out = QtProfile();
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
    const QString refusal = IccEmbedding::refusal(format, icc.size());
    if (!refusal.isEmpty()) {
        qWarning().noquote() << refusal << "Aborting save for:" << path;
        return false;
    }
    out->keepOwn = false;
    const QColorSpace colorSpace = QColorSpace::fromIccProfile(icc);
    if (colorSpace.isValid()) {
        out->colorSpace = colorSpace;
    } else if (IccEmbedding::isJpeg(format) || isPng(format)) {
        out->bytes = icc;
    } else {
        qWarning() << "Could not create valid QColorSpace from profile, saving untagged:" << resolved;
    }
    return true;
}

// The row writer of our own for a 32-bit RGB JPEG or PNG: every byte Qt's writer would store of an image like
// `like` tagged as `embedding` says, but the resolution when one is stated, and the profile Qt cannot hold stored by
// the writer itself.
std::unique_ptr<ImageRowWriter> ownRowWriter(const QString& path, const QString& format, int width, int height,
                                             QImage like, const QtProfile& embedding,
                                             const ImageSaving::Resolution& resolution) {
    embedding.tag(like);
    if (isPng(format))
        return PngRowWriter::open(path, width, height, like, embedding.bytes, resolution);
    if (IccEmbedding::isJpeg(format))
        return JpegRowWriter::openRgb(path, width, height, like, embedding.bytes, resolution);
    return nullptr;
}

// Qt's writer states the resolution an image's dots per metre say, and can state no absence of one.
void stateResolution(QImage& image, const ImageSaving::Resolution& resolution) {
    const QByteArray phys = resolution ? resolution->pngPhysData() : QByteArray();
    if (phys.isEmpty())
        return;
    image.setDotsPerMeterX(int(qFromBigEndian<quint32>(phys.constData())));
    image.setDotsPerMeterY(int(qFromBigEndian<quint32>(phys.constData() + 4)));
}

// A file of a Qt format: a 32-bit RGB JPEG or PNG through the row writers of our own (the same file Qt's writer
// makes, a band at a time), anything else through Qt's writer, with a profile Qt cannot hold put into what it wrote.
// The image is the caller's to give: tagging an image nothing else holds copies no pixel.
bool saveQtFormat(QImage image, const QString& path, const QString& format, const ProfileData& profile,
                  const ImageSaving::Resolver& resolve, const ImageSaving::Resolution& resolution) {
    QtProfile embedding;
    if (!qtProfile(path, format, profile, resolve, &embedding))
        return false;
    if ((isPng(format) || IccEmbedding::isJpeg(format)) && image.format() == QImage::Format_RGB32 && !image.isNull()) {
        if (std::unique_ptr<ImageRowWriter> writer = ownRowWriter(path, format, image.width(), image.height(),
                                                                  image.copy(0, 0, 1, 1), embedding, resolution)) {
            const bool saved =
                writer->writeRows(image.constBits(), image.bytesPerLine(), image.height()) && writer->commit();
            if (!saved)
                qWarning() << "Failed to save image to" << path;
            return saved;
        }
    }
    embedding.tag(image);
    stateResolution(image, resolution);
    // Written beside the destination and renamed into place once whole.
    QSaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    if (embedding.bytes.isEmpty()) {
        saved = saved && image.save(&file, format.toUtf8().constData(), -1);
    } else {
        QByteArray written;
        QBuffer buffer(&written);
        saved = saved && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, format.toUtf8().constData(), -1);
        written = !saved          ? QByteArray()
                  : isPng(format) ? IccEmbedding::intoPng(written, embedding.bytes)
                                  : IccEmbedding::intoJpeg(written, embedding.bytes);
        saved = !written.isEmpty() && file.write(written) == written.size();
    }
    saved = saved && StagedFile::commitSaveFile(file);
    if (!saved) {
        qWarning() << "Failed to save image to" << path;
    }
    return saved;
}

// Rows gathered into a whole image for a writer that needs one (Qt's writers of the other formats), written at
// commit.
class WholeImageRows : public ImageRowWriter {
public:
    WholeImageRows(const QString& path, const QString& format, const ProfileData& profile,
                   const ImageSaving::Resolver& resolve, int width, int height,
                   const ImageSaving::Resolution& resolution)
        : m_path(path)
        , m_format(format)
        , m_profile(profile)
        , m_resolve(resolve)
        , m_resolution(resolution)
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
        return m_next == m_image.height() &&
               saveQtFormat(std::move(m_image), m_path, m_format, m_profile, m_resolve, m_resolution);
    }

private:
    QString m_path;
    QString m_format;
    ProfileData m_profile;
    ImageSaving::Resolver m_resolve;
    ImageSaving::Resolution m_resolution;
    QImage m_image;
    int m_next = 0;
};

} // namespace

std::unique_ptr<ImageRowWriter> ImageSaving::openRows(const QString& path, const QString& format,
                                                      const ProfileData& profile, int width, int height,
                                                      const Resolver& resolve, const Resolution& resolution) {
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
        return ImageServices::openTiffRows(path, iccPath, width, height, resolution.value_or(ImageResolution()));
    }
    if (isPng(format) || IccEmbedding::isJpeg(format)) {
        // What Qt would write of the whole image but its pixels: the rows' writer copies it.
        QtProfile embedding;
        if (!qtProfile(path, format, profile, resolve, &embedding))
            return nullptr;
        QImage like(1, 1, QImage::Format_RGB32);
        like.fill(Qt::black);
        if (std::unique_ptr<ImageRowWriter> writer =
                ownRowWriter(path, format, width, height, like, embedding, resolution))
            return writer;
    }
    return std::make_unique<WholeImageRows>(path, format, profile, resolve, width, height, resolution);
}

QString ImageSaving::profileRefusal(const QString& format, const ProfileData& profile, const Resolver& resolve) {
    if (profile.builtInProfile == BuiltInProfile::None)
        return {};
    const QString resolved = resolve(profile);
    const QFileInfo file(resolved);
    return resolved.isEmpty() || !file.isFile() ? QString() : IccEmbedding::refusal(format, file.size());
}

bool ImageSaving::save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                       const Resolver& resolve, const Resolution& resolution) {
    if (!ensureFolder(path))
        return false;
    const QString upper = format.toUpper();
    if (upper == QLatin1String("TIFF")) {
        return saveAsTIFF(image, path, profile, resolve, resolution.value_or(ImageResolution()));
    }
    if (upper == QLatin1String("DNG")) {
        return saveAsDNG(image, path, profile, resolve);
    }
    if (upper == QLatin1String("HEIC")) {
        return saveAsHEIC(image, path, profile, resolve);
    }
    return saveQtFormat(image, path, format, profile, resolve, resolution);
}

bool ImageSaving::saveAsTIFF(const QImage& image, const QString& path, const ProfileData& profile,
                             const Resolver& resolve, const ImageResolution& resolution) {
    const auto tiff = [&resolution](const QImage& pixels, const QString& to, const QString& iccPath) {
        return ImageServices::saveImageAsTIFF(pixels, to, iccPath, resolution);
    };
    return saveThrough(tiff, image, path, profile, resolve);
}

bool ImageSaving::saveAsDNG(const QImage& image, const QString& path, const ProfileData& profile,
                            const Resolver& resolve) {
    return saveThrough(&ImageServices::saveImageAsDNG, image, path, profile, resolve);
}

bool ImageSaving::saveAsHEIC(const QImage& image, const QString& path, const ProfileData& profile,
                             const Resolver& resolve) {
    return saveThrough(&ImageServices::saveImageAsHEIC, image, path, profile, resolve);
}
