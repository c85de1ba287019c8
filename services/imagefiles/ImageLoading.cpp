#include "ImageLoading.h"

#include "BuiltInSpaces.h"
#include "ColorServicesV2.h"
#include "GrayImageConversion.h"
#include "IccFile.h"
#include "ImageFileHeader.h"
#include "ImageServices.h"
#include "cmyk/CmykImageReader.h"
#include "cmyk/CmykInks.h"
#include "cmyk/CmykTiffReader.h"
#include "heic/HeicImageReader.h"
#include "heic/HeifBoxes.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegImageReader.h"
#include "png/PngImageReader.h"
#include "qtformats/QtFormatReader.h"
#include "raw/RawDeveloper.h"
#include "reading/ImageCompositing.h"
#include "reading/ImageFit.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorProfileIF.h"
#include "tiff/TiffFileRows.h"
#include "tiff/TiffImageReader.h"
#include "writing/FileInUse.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using CS = tCM_ColorProfileIF;
using Pixels = ImageFileColour::Pixels;

const QSize kThumbnailSourceBox(160, 120);
// A TIFF's rows are averaged straight into the thumbnail's own box: its thumbnail is then the one its whole picture
// scaled into that box gave.
const QSize kThumbnailBox(ImageFit::thumbnailWidth, ImageFit::thumbnailHeight);

// Qt 6.4 names no Rec. 2020 primaries, so a Rec. 2020 image reaches the catalogue only by its ICC bytes.
QString namedSpace(QColorSpace::Primaries primaries) {
    const BuiltInSpace* space = BuiltInSpaces::byPrimaries(primaries);
    return space ? BuiltInSpaces::name(*space) : QString();
}

// The kind of pixels the reader delivered: what the file says, else what Qt made of it.
Pixels pixelsOf(const QImage& image, const ImageFileColour& colour) {
    if (colour.pixels != Pixels::Unknown)
        return colour.pixels;
    const QImage::Format format = image.format();
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16 ? Pixels::Gray : Pixels::Rgb;
}

// The ICC profile of the file: the one it embeds, also when Qt could not make a colour space of it, else the one
// Qt made of what the file says.
QByteArray profileBytes(const QColorSpace& colorSpace, const ImageFileColour& colour) {
    if (IccFile::looksLikeIcc(colour.icc))
        return colour.icc;
    return colorSpace.isValid() ? colorSpace.iccProfile() : QByteArray();
}

const char* pixelsName(Pixels pixels) {
    switch (pixels) {
    case Pixels::Gray:
        return "gray";
    case Pixels::Rgb:
        return "RGB";
    case Pixels::Cmyk:
        return "CMYK";
    default:
        return "other";
    }
}

// A file whose embedded profile does not fit its pixels is refused: shown, it would pass wrong colours for right.
bool refusedMisfit(const QString& path, const QByteArray& icc, Pixels pixels) {
    if (ImageFileColour::fit(icc, pixels) != ImageFileColour::Fit::DoesNotFit)
        return false;
    ImageReadFailure::refuse(
        path, QStringLiteral("its embedded %1 profile does not describe its %2 pixels")
                  .arg(QString::fromLatin1(IccFile::dataColorSpace(icc).trimmed()), QLatin1String(pixelsName(pixels))));
    return true;
}

// Pixels of a colour space no profile here reads (L*a*b*, YCbCr as stored, ...) are refused.
bool refusedOther(const QString& path, Pixels pixels) {
    if (pixels != Pixels::Other)
        return false;
    ImageReadFailure::refuse(path, QStringLiteral("its pixels are in a colour space other than gray, RGB or CMYK"));
    return true;
}

// The record of a non-RAW image whose reader gave it that colour space and kind of pixels; false when the file's
// profile does not fit its pixels.
bool profileOf(const QString& path, const QColorSpace& colorSpace, Pixels pixels, const QString& suffix,
               const ImageFileColour& colour, const ImageLoading::Catalogue& catalogue, ProfileData& profile) {
    const QByteArray icc = profileBytes(colorSpace, colour);
    if (!icc.isEmpty()) {
        if (refusedMisfit(path, icc, pixels))
            return false;
        profile = catalogue.fromEmbedded(icc, colorSpace.description());
        return true;
    }
    // HEIC files without a profile of their own come from devices that shoot in Display P3.
    if (suffix == "heic") {
        profile = catalogue.byName(QStringLiteral("Display P3"));
        return true;
    }
    const QString name = colorSpace.isValid() ? namedSpace(colorSpace.primaries()) : QString();
    profile = name.isEmpty() ? ProfileData() : catalogue.byName(name);
    return true;
}

// Gray pixels under a gray profile rendered to sRGB, as the original half shows them on an sRGB display; the
// image unchanged under any other profile, null when the conversion fails.
QImage grayToSrgb(const QImage& image, const QByteArray& icc) {
    if (IccFile::dataColorSpace(icc) != "GRAY")
        return image;
    const std::unique_ptr<CS> gray(CS::createProfile(icc));
    const std::unique_ptr<CS> srgb(CS::createSRGBProfile());
    return gray && srgb ? GrayImageConversion::convert(image, *gray, *srgb) : QImage();
}

// A 16-bit gray image under a gray profile, converted into the gray working space, whose record is then the
// image's profile. Without the working space the image stays under its own profile (it then reaches the services
// at 8 bits, as every other image does); false when the conversion fails.
bool toGrayWorkingSpace(QImage& image, const QByteArray& icc, const ImageLoading::Catalogue& catalogue,
                        ProfileData& profile) {
    const QByteArray workingIcc = IccFile::read(ImageLoading::grayWorkingSpacePath());
    const ProfileData working = workingIcc.isEmpty() ? ProfileData() : catalogue.fromEmbedded(workingIcc, QString());
    const std::unique_ptr<CS> into(ColorServicesV2::createEngineProfile(working));
    if (!into || into->dataColorSpace() != CS::cs_GRAY)
        return true;
    const std::unique_ptr<CS> from(CS::createProfile(icc));
    const QImage converted = from ? GrayImageConversion::convert(image, *from, *into) : QImage();
    if (converted.isNull())
        return false;
    image = converted;
    profile = working;
    return true;
}

// A file that is neither TIFF nor HEIC, by what it is rather than what it is called: JPEG and PNG through readers of
// our own, which hold what they decode to the limits; the rest through Qt's. With a box, at the size that fits it:
// JPEG holds no transparency, and the PNG reader weighs colours by their alpha as it averages, so that its fit is the
// fit of the picture laid over white. Qt's other readers decode the image whole and scale it afterwards, so that
// they are read whole here, and `fitLater` then holds the size to scale them to once they lie over white.
QImage readFitting(const QString& path, const ImageFileColour& colour, const QSize& box, QSize* fitLater = nullptr) {
    switch (colour.format) {
    case ImageFileColour::Format::Jpeg:
        return JpegImageReader::read(path, box);
    case ImageFileColour::Format::Png:
        return PngImageReader::read(path, colour.icc, box);
    default:
        break;
    }
    if (box.isEmpty() || !fitLater)
        return QtFormatReader::read(path, box);
    QImage image = QtFormatReader::read(path);
    if (!image.isNull())
        *fitLater = ImageFit::within(image.size(), box);
    return image;
}

// A CMYK photograph as its inks, under the CMYK profile they are in: the embedded one, or the standard press profile
// for a file without (also one whose embedded bytes are no profile). Every road converts them from that profile with
// the intent of its own steps.
QImage loadCmyk(const QString& path, const ImageFileColour& colour, const ImageLoading::Catalogue& catalogue,
                ProfileData& profile, double scale) {
    if (refusedMisfit(path, colour.icc, Pixels::Cmyk))
        return {};
    const QByteArray icc = CmykImageReader::profileBytes(path, colour.icc);
    if (icc.isEmpty())
        return {};
    const QImage image = CmykImageReader::readInks(path, colour, scale);
    if (image.isNull())
        return {};
    // Inks without the record of their profile would be taken for RGB.
    const ProfileData inks = catalogue.fromEmbedded(icc, QString());
    if (!CmykInks::carriedBy(inks)) {
        ImageReadFailure::refuse(path, QStringLiteral("its CMYK profile cannot be kept to read its colours through"));
        return {};
    }
    profile = inks;
    return image;
}

// Every file but a RAW one; the profile is set only when the image is returned. `atScale` tells whether the image
// came at the scale asked for (a JPEG decoded smaller) rather than at full size.
QImage loadNonRaw(const QString& path, const QString& suffix, const ImageLoading::Catalogue& catalogue,
                  ProfileData& profile, double scale, bool& atScale) {
    const ImageFileColour colour = suffix == "heic" ? ImageFileColour() : ImageFileHeader::colour(path);
    if (refusedOther(path, colour.pixels))
        return {};
    if (colour.pixels == Pixels::Cmyk) {
        atScale = true;
        return loadCmyk(path, colour, catalogue, profile, scale);
    }
    // What the file says of itself is enough to refuse it before it is decoded.
    if (colour.pixels != Pixels::Unknown && refusedMisfit(path, colour.icc, colour.pixels))
        return {};
    QImage image;
    if (suffix == "tif" || suffix == "tiff") {
        image = ImageServices::loadTiffImage(path);
    } else if (suffix == "heic") {
        image = ImageServices::loadHEICImage(path);
    } else if (scale < 1.0 && colour.format == ImageFileColour::Format::Jpeg) {
        // Decoded at the preview's size, never whole: JPEG holds no transparency to lay over white first.
        image = JpegImageReader::readAtScale(path, scale);
        atScale = true;
    } else {
        image = readFitting(path, colour, QSize());
    }
    // Transparency is laid over the paper white once, here, before anything scales or converts the pixels.
    ImageCompositing::overWhite(image);
    ProfileData found;
    if (image.isNull() ||
        !profileOf(path, image.colorSpace(), pixelsOf(image, colour), suffix, colour, catalogue, found))
        return {};
    const QByteArray icc = profileBytes(image.colorSpace(), colour);
    if (image.format() == QImage::Format_Grayscale16 && IccFile::dataColorSpace(icc) == "GRAY" &&
        !toGrayWorkingSpace(image, icc, catalogue, found))
        return {};
    profile = found;
    return image;
}

// What a decode of unknown size is taken to hold (a file whose header does not tell).
constexpr qint64 kUnknownDecode = qint64(64) << 20;

// A size beyond the limits is refused before anything is decoded: it holds nothing.
qint64 wholeImage(const QSize& size, int bytesPerPixel) {
    if (size.isEmpty())
        return kUnknownDecode;
    if (!ImageLimits::acceptable(quint64(size.width()), quint64(size.height())))
        return 0;
    return qint64(size.width()) * size.height() * bytesPerPixel;
}

bool isJpeg(const QByteArray& head) {
    return head.startsWith("\xFF\xD8");
}

bool isPng(const QByteArray& head) {
    return head.startsWith("\x89PNG\r\n\x1A\n");
}

// A PNG's IHDR, which libpng requires to come first.
QSize pngSize(const QByteArray& head) {
    if (head.size() < 24 || head.mid(12, 4) != "IHDR")
        return {};
    return QSize(int(qMin<quint32>(qFromBigEndian<quint32>(head.constData() + 16), 0x7FFFFFFF)),
                 int(qMin<quint32>(qFromBigEndian<quint32>(head.constData() + 20), 0x7FFFFFFF)));
}

// A JPEG's coefficients, when it has several scans, and its samples and pixels at the size it is decoded at.
qint64 jpegThumbnailMemory(const QString& path) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader())
        return 0;
    const QSize size(decoder.width(), decoder.height());
    if (size.isEmpty() || !ImageLimits::acceptable(quint64(size.width()), quint64(size.height())))
        return 0;
    const int d = JpegDecoder::denominatorFor(size, size.scaled(kThumbnailSourceBox, Qt::KeepAspectRatio));
    const QSize decoded((size.width() + d - 1) / d, (size.height() + d - 1) / d);
    return decoder.coefficientBytes() + wholeImage(decoded, 8);
}

// A PNG is averaged into the box as its rows come; an interlaced one is held whole.
qint64 pngThumbnailMemory(const QByteArray& head) {
    const QSize size = pngSize(head);
    if (size.isEmpty() || head.size() < 29)
        return 0;
    if (!ImageLimits::acceptable(quint64(size.width()), quint64(size.height())))
        return 0;
    return head.at(28) != 0 ? wholeImage(size, 4) : qint64(size.width()) * 8 + wholeImage(kThumbnailSourceBox, 4);
}

QByteArray fileHead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(29) : QByteArray();
}

} // namespace

QString ImageLoading::grayWorkingSpacePath() {
    // A working space of the loader, not a profile to choose: the profile lists still show none of the system's
    // profiles. It is found where the installation keeps its shared colour data (the XDG data folders).
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("color/icc/Gray-CIE_L.icc"));
}

const QList<QString>& ImageLoading::rawExtensions() {
    static const QList<QString> extensions = {"nef", "cr2", "cr3", "arw", "dng", "raf",
                                              "crw", "rw2", "orf", "pef", "srw"};
    return extensions;
}

const QList<QString>& ImageLoading::otherExtensions() {
    static const QList<QString> extensions = {"tif", "tiff", "png", "jpg", "jpeg", "heic", "bmp", "gif"};
    return extensions;
}

bool ImageLoading::isRaw(const QString& path) {
    return rawExtensions().contains(QFileInfo(path).suffix().toLower());
}

QString ImageLoading::rawWorkingFilePath(const QString& rawCacheFolder, const QString& rawPath) {
    const QByteArray digest = QCryptographicHash::hash(rawPath.toUtf8(), QCryptographicHash::Md5).toHex();
    return rawCacheFolder + QString::fromLatin1(digest) + QStringLiteral(".tiff");
}

QImage ImageLoading::load(const QString& path, bool& isRaw, ProfileData& profile, const Catalogue& catalogue,
                          double scale) {
    QtFormatReader::useImageLimits();
    isRaw = false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    QImage image;
    bool atScale = scale >= 1.0;
    if (ImageLoading::isRaw(path)) {
        isRaw = true;
        const QString workingFile = rawWorkingFilePath(catalogue.rawCacheFolder, path);
        // Written, then read back: Clean up and the catalogue must not remove it in between (see FileInUse).
        const FileInUse use(workingFile);
        // Nothing reads a working file again (every load develops anew): it goes once the last load of this RAW file
        // that is developing or reading it is done, also when this one fails.
        FileInUse::removeWhenUnused(workingFile);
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
        image = loadNonRaw(path, suffix, catalogue, profile, scale, atScale);
        if (image.isNull()) {
            return image;
        }
    }
    if (!atScale && !image.isNull())
        image = image.scaled(ImageFit::byFactor(image.size(), scale), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (profile.builtInProfile == BuiltInProfile::None) {
        profile.description = catalogue.noProfileText;
    }
    return image;
}

std::unique_ptr<TiffFileRows> ImageLoading::openRows(const QString& path, ProfileData& profile,
                                                     const Catalogue& catalogue) {
    QtFormatReader::useImageLimits();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "tif" && suffix != "tiff")
        return nullptr;
    const ImageFileColour colour = ImageFileHeader::colour(path);
    // A profile that does not fit is left to load(), which refuses the file with its warning.
    if (colour.format != ImageFileColour::Format::Tiff || colour.pixels != Pixels::Rgb ||
        ImageFileColour::fit(colour.icc, Pixels::Rgb) == ImageFileColour::Fit::DoesNotFit)
        return nullptr;
    std::unique_ptr<TiffFileRows> rows = TiffFileRows::open(path);
    if (!rows)
        return nullptr;
    // Both TIFF readers of load() give the image the colour space of its embedded profile; an untagged file has none.
    const QColorSpace colorSpace = colour.icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(colour.icc);
    ProfileData found;
    if (!profileOf(path, colorSpace, Pixels::Rgb, suffix, colour, catalogue, found))
        return nullptr;
    if (found.builtInProfile == BuiltInProfile::None)
        found.description = catalogue.noProfileText;
    profile = found;
    return rows;
}

QImage ImageLoading::thumbnailSource(const QString& path, QByteArray* profile) {
    QtFormatReader::useImageLimits();
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool tiff = suffix == "tif" || suffix == "tiff";
    const ImageFileColour colour = ImageFileHeader::colour(path);
    // Pixels no profile reads, and a profile that does not describe them, are refused with the reasons load() gives,
    // before anything is decoded: the strip says what the preview says.
    if (refusedOther(path, colour.pixels) ||
        (colour.pixels != Pixels::Unknown && refusedMisfit(path, colour.icc, colour.pixels)))
        return {};
    if (colour.pixels == Pixels::Cmyk) {
        const std::unique_ptr<CS> srgb(CS::createSRGBProfile());
        if (!srgb)
            return {};
        if (std::optional<QImage> fitted = CmykImageReader::readFitting(path, colour, *srgb, kThumbnailBox))
            return *fitted;
        return CmykImageReader::read(path, colour, *srgb, tiff ? QSize() : kThumbnailSourceBox);
    }
    // Qt's readers drop the low byte of 16-bit samples when they scale: deep gray they read is read whole, to be
    // rendered from all its bits. The PNG reader averages 16-bit gray at 16 bits.
    const bool deepGray = colour.format != ImageFileColour::Format::Png && colour.pixels == Pixels::Gray &&
                          colour.bitsPerSample > 8 && IccFile::dataColorSpace(colour.icc) == "GRAY";
    QSize fitLater;
    QImage image;
    if (tiff) {
        // Averaged into the box as its rows are read, unless the picture is small or of a kind read whole. Deep gray
        // is read whole: rendered to sRGB before it is scaled, as the strip shows it, its thumbnail is not the average
        // of its samples under a linear gray profile.
        std::optional<QImage> fitted = deepGray ? std::nullopt : TiffImageReader::readFitting(path, kThumbnailBox);
        image = fitted ? std::move(*fitted) : ImageServices::loadTiffImage(path);
    } else {
        image = readFitting(path, colour, deepGray ? QSize() : kThumbnailSourceBox, &fitLater);
    }
    // Over white as load() lays it, before the source is scaled.
    ImageCompositing::overWhite(image);
    if (image.isNull())
        return image;
    if (fitLater.isValid() && image.size() != fitLater)
        image = image.scaled(fitLater, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray icc = profileBytes(image.colorSpace(), colour);
    if (refusedMisfit(path, icc, pixelsOf(image, colour)))
        return {};
    // 16-bit gray is rendered whole, from all its bits. Every other picture is rendered once it is fitted, by the
    // caller that asks for its profile: rendered whole, a large photograph would be held twice more.
    if (!profile || image.format() == QImage::Format_Grayscale16)
        return grayToSrgb(image, icc);
    if (IccFile::describesRgb(icc) || IccFile::dataColorSpace(icc) == "GRAY")
        *profile = icc;
    return image;
}

QSize ImageLoading::declaredSize(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (isRaw(path))
        return {};
    if (suffix == "heic")
        return ImageServices::heicImageSize(path);
    const QByteArray head = fileHead(path);
    if (isJpeg(head)) {
        JpegDecoder decoder(path);
        return decoder.readHeader() ? QSize(decoder.width(), decoder.height()) : QSize();
    }
    if (isPng(head))
        return pngSize(head);
    return QtFormatReader::declaredSize(path);
}

qint64 ImageLoading::thumbnailMemory(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The development's raw data and its half-size image, from the sizes LibRaw reads in the header.
    if (isRaw(path))
        return RawDeveloper::thumbnailMemory(path);
    // A thumbnail image the file carries, else the picture's decode and its RGB image, averaged into the box.
    if (suffix == "heic") {
        const HeifBoxes::Primary primary = HeifBoxes::read(path);
        if (!primary.refusal.isEmpty())
            return 0;
        if (!primary.size.isValid())
            return kUnknownDecode;
        return HeicImageReader::fittingBytes(primary, QFileInfo(path).size(), kThumbnailBox);
    }
    // TIFF is averaged into the box as it is read: a row of samples or a band of the RGBA interface (CMYK a band of
    // samples and the band converted, with as much again for libtiff's own buffers of the strips it decodes), and
    // the fit. A small picture, or one of a kind read whole, is held whole, at up to 16 bits a channel.
    if (suffix == "tif" || suffix == "tiff") {
        const qint64 fit = wholeImage(kThumbnailBox, 8);
        if (CmykTiffReader::bandBytes(path) > 0) {
            const qint64 picture = wholeImage(declaredSize(path), 4);
            return picture > 0 ? std::min(picture, fit) + CmykImageReader::fittingBytes(path) : 0;
        }
        const ImageFileColour colour = ImageFileHeader::colour(path);
        const bool deepGray =
            colour.pixels == Pixels::Gray && colour.bitsPerSample > 8 && IccFile::dataColorSpace(colour.icc) == "GRAY";
        const qint64 streamed = deepGray ? 0 : TiffImageReader::fittingBytes(path, kThumbnailBox);
        return streamed > 0 ? streamed + fit : wholeImage(declaredSize(path), 8);
    }
    const QByteArray head = fileHead(path);
    if (isJpeg(head))
        return jpegThumbnailMemory(path);
    if (isPng(head))
        return pngThumbnailMemory(head);
    // Qt's other readers decode the whole image, which is then scaled.
    return wholeImage(declaredSize(path), 8);
}
