#include "SigningFixtures.h"

#include "C2paManifestBuilder.h"
#include "ImageServices.h"
#include "StandInAuthority.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exception>

namespace SigningFixtures {

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / (width - 1), (y * 255) / (height - 1), ((x + y) * 37) % 256));
    return image;
}

bool writePicture(const QString& path, const QString& format) {
    if (format == QLatin1String("TIFF"))
        return ImageServices::saveImageAsTIFF(picture(), path, QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    return picture().save(path, format.toLatin1().constData(), 90);
}

QImage decoded(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read().convertToFormat(QImage::Format_RGBA64);
}

std::string manifestJson(const QString& sourcePath, const QString& title, const QString& format) {
    C2paManifestInput input;
    input.claimGenerator = QStringLiteral("Korvix Vistrel Duru");
    input.claimGeneratorVersion = QStringLiteral("1.0.0");
    input.icon = QImage(48, 48, QImage::Format_ARGB32);
    input.icon.fill(Qt::darkCyan);
    input.sourcePath = sourcePath;
    input.exportFormat = format;
    input.profileName = QStringLiteral("sRGB IEC61966-2.1");
    input.authorName = QStringLiteral("Ada Example");
    input.authorUrl = QStringLiteral("https://example.org/ada");
    input.hasThumbnails = true;
    input.title = title;
    return C2paManifestBuilder(input).build().toStdString();
}

std::string ingredientJson(const QString& sourcePath) {
    C2paManifestInput input;
    input.sourcePath = sourcePath;
    input.hasThumbnails = true;
    return C2paManifestBuilder(input).generateIngredientJson().toStdString();
}

C2paWrapper::CallbackSigner testSigner() {
    const StandInCertificate& certificate = StandInAuthority::sharedManifestSigner();
    return C2paWrapper::CallbackSigner(
        "ps256", certificate.chainPem().toStdString(), "", [&certificate](const std::vector<unsigned char>& data) {
            const QByteArray signature =
                certificate.signPss(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
            return std::vector<unsigned char>(signature.begin(), signature.end());
        });
}

namespace {

QString signWith(const QString& ingredient, const QString& source, const QString& destination, const QImage& icon,
                 const std::string& manifest) {
    try {
        const QString format = QFileInfo(source).suffix().toUpper();
        C2paWrapper::Builder builder(
            manifest.empty() ? manifestJson(ingredient, QFileInfo(destination).fileName(), format) : manifest);
        C2paWrapper::CallbackSigner signer = testSigner();
        const QImage thumbnail = decoded(source).scaled(32, 24);
        QImage usedIcon = icon;
        if (usedIcon.isNull()) {
            usedIcon = QImage(48, 48, QImage::Format_ARGB32);
            usedIcon.fill(Qt::darkCyan);
        }
        builder.sign(source.toStdString(), destination.toStdString(), signer, ingredientJson(ingredient),
                     ingredient.toStdString(), thumbnail, thumbnail, usedIcon);
        return {};
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

QString sign(const QString& source, const QString& destination, const QImage& icon, const std::string& manifest) {
    return signWith(source, source, destination, icon, manifest);
}

QString signExportOf(const QString& ingredient, const QString& input, const QString& destination) {
    return signWith(ingredient, input, destination, {}, {});
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace SigningFixtures
