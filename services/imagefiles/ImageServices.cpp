#include "ImageServices.h"

#include "IccFile.h"
#include "MiscServices.h"
#include "heic/HeicImageReader.h"
#include "heic/HeicImageWriter.h"
#include "raw/DngWriter.h"
#include "raw/RawDeveloper.h"
#include "tiff/Rgb16TiffWriter.h"
#include "tiff/TiffFile.h"
#include "tiff/TiffImageReader.h"
#include "writing/ImageRowWriter.h"

#include <QColorSpace>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

QString lowerSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// A writer needs an image, and the ICC bytes: none for an empty path; otherwise a readable RGB profile.
bool writerInputs(const QImage& image, const QString& destination, const QString& iccPath, QByteArray* icc) {
    icc->clear();
    if (image.isNull()) {
        qWarning() << "No image to save to" << destination;
        return false;
    }
    if (iccPath.isEmpty()) {
        return true;
    }
    *icc = IccFile::read(iccPath);
    if (icc->isEmpty()) {
        qWarning() << "Could not read the ICC profile to embed:" << iccPath << "Aborting save for:" << destination;
        return false;
    }
    if (!IccFile::describesRgb(*icc)) {
        qWarning() << "Cannot store RGB pixels under a profile of colour space" << IccFile::dataColorSpace(*icc) << "("
                   << iccPath << "). Aborting save for:" << destination;
        return false;
    }
    return true;
}

} // namespace

// --- RAW ------------------------------------------------------------------------------------------------

bool ImageServices::openRawAndConvert2Tiff(const QString& rawPath, const QString& tiffPath, QString& profileResourceId,
                                           QString& colorSpaceName, bool halfSize, QString colorSpace) {
    if (!QFileInfo(rawPath).isFile()) {
        return false;
    }
    if (colorSpace.isEmpty()) {
        colorSpace = QStringLiteral("ProPhoto RGB");
    }
    profileResourceId = MiscServices::getResourcesID4Profile(colorSpace);
    colorSpaceName = colorSpace;
    return RawDeveloper::developToTiff(rawPath, tiffPath, halfSize, colorSpace);
}

QImage ImageServices::openRawAndGetQImage(const QString& rawPath, QString& profileResourceId, QString& colorSpaceName,
                                          bool halfSize, QString colorSpace) {
    if (!QFileInfo(rawPath).isFile()) {
        return {};
    }
    if (colorSpace.isEmpty()) {
        colorSpace = QStringLiteral("ProPhoto RGB");
    }
    profileResourceId = MiscServices::getResourcesID4Profile(colorSpace);
    colorSpaceName = colorSpace;
    return RawDeveloper::developToImage(rawPath, halfSize, colorSpace);
}

// --- reading -------------------------------------------------------------------------------------------

QImage ImageServices::loadTiffImage(const QString& path) {
    return TiffImageReader::load(path);
}

QSize ImageServices::heicImageSize(const QString& path) {
    return HeicImageReader::size(path);
}

QImage ImageServices::loadHEICImage(const QString& path) {
    return HeicImageReader::read(path);
}

// --- embedded profiles -----------------------------------------------------------------------------------

namespace {
bool writeProfileFile(const QString& outputPath, const QByteArray& icc) {
    QString error;
    if (!MiscServices::writeFileAtomically(outputPath, icc, &error)) {
        qWarning() << "Failed to write output file:" << outputPath << error;
        return false;
    }
    return true;
}
} // namespace

bool ImageServices::extractEmbeddedICC(const QString& imagePath, const QString& outputPath) {
    const QString suffix = lowerSuffix(imagePath);
    if (suffix == "tif" || suffix == "tiff" || suffix == "dng") {
        return extractEmbedICCProfileFromTIFF(imagePath, outputPath);
    }
    const QImage image(imagePath);
    if (image.isNull()) {
        qWarning() << "Failed to load image:" << imagePath;
        return false;
    }
    if (!image.colorSpace().isValid()) {
        qWarning() << "No valid ICC profile found in image.";
        return false;
    }
    const QByteArray icc = image.colorSpace().iccProfile();
    if (icc.isEmpty()) {
        qWarning() << "ICC profile is empty.";
        return false;
    }
    if (!writeProfileFile(outputPath, icc)) {
        return false;
    }
    qDebug() << "ICC profile extracted to:" << outputPath;
    return true;
}

bool ImageServices::extractEmbedICCProfileFromTIFF(const QString& tiffPath, const QString& outputPath) {
    TiffFile::Ptr tif = TiffFile::open(tiffPath, "r");
    if (!tif) {
        return false;
    }
    const QByteArray icc = TiffFile::iccProfile(tif.get());
    if (icc.isEmpty()) {
        return false;
    }
    tif.reset();
    return writeProfileFile(outputPath, icc);
}

bool ImageServices::saveEmbeddedICC(const QString& imagePath, const QString& outputPath) {
    const QImage image(imagePath);
    if (image.isNull() || !image.colorSpace().isValid()) {
        return false;
    }
    const QByteArray icc = image.colorSpace().iccProfile();
    if (icc.isEmpty()) {
        return false;
    }
    return MiscServices::writeFileAtomically(outputPath, icc);
}

// --- extensions ----------------------------------------------------------------------------------------

bool ImageServices::isRawType(const QString& path) {
    static const QStringList raw = {"nef", "cr2", "cr3", "arw", "dng", "raf", "crw", "rw2"};
    return raw.contains(lowerSuffix(path));
}

bool ImageServices::isNonRawType(const QString& path) {
    static const QStringList other = {"tif", "tiff", "png", "jpg", "jpg2", "jpeg", "heic"};
    return other.contains(lowerSuffix(path));
}

QString ImageServices::imagesFilter() {
    return QStringLiteral("Images (*.*)");
}

// --- writing -------------------------------------------------------------------------------------------

bool ImageServices::saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath) {
    return saveImageAsTIFF(image, path, iccPath, ImageResolution());
}

bool ImageServices::saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath,
                                    const ImageResolution& resolution) {
    QByteArray icc;
    return writerInputs(image, path, iccPath, &icc) && Rgb16TiffWriter::write(image, path, icc, resolution);
}

std::unique_ptr<ImageRowWriter> ImageServices::openTiffRows(const QString& path, const QString& iccPath, int width,
                                                            int height, const ImageResolution& resolution) {
    QByteArray icc;
    // writerInputs wants an image only to refuse a null one.
    if (width < 1 || height < 1 || !writerInputs(QImage(1, 1, QImage::Format_RGB32), path, iccPath, &icc))
        return nullptr;
    return Rgb16TiffWriter::open(path, icc, width, height, resolution);
}

bool ImageServices::saveImageAsDNG(const QImage& image, const QString& path, const QString& iccPath) {
    QByteArray icc;
    return writerInputs(image, path, iccPath, &icc) && DngWriter::write(image, path, icc, iccPath);
}

bool ImageServices::saveImageAsHEIC(const QImage& source, const QString& path, const QString& iccPath) {
    QByteArray icc;
    return writerInputs(source, path, iccPath, &icc) && HeicImageWriter::write(source, path, icc);
}

bool ImageServices::embedICCProfileInTIFF(tiff* tif, const char* iccPath) {
    const QByteArray icc = IccFile::read(QFile::decodeName(iccPath));
    if (!tif || icc.isEmpty()) {
        qDebug() << "Failed to open ICC profile!";
        return false;
    }
    if (!TiffFile::setIccProfile(tif, icc)) {
        return false;
    }
    qDebug() << "ICC profile embedded!";
    return true;
}
