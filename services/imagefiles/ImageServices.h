#pragma once

#include "reading/ImageResolution.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class ImageRowWriter;
struct tiff;

// The readers and writers of RAW, TIFF, DNG and HEIC files as one class of static functions, over the format folders'
// own (raw/, tiff/, heic/); the profile a writer embeds is checked here, once for all of them. Every call works on its
// own library objects, so any thread may call any function at any time. Failures are values: a null image or false.
class ImageServices {
public:
    ImageServices() = default;

    // Develops a RAW file into a TIFF file in the named working space (an empty name means "ProPhoto RGB").
    // On return profileResourceId holds the compiled-in resource path of that space (empty for other names)
    // and colorSpaceName the name actually used. The TIFF appears only once it is whole.
    static bool openRawAndConvert2Tiff(const QString& rawPath, const QString& tiffPath, QString& profileResourceId,
                                       QString& colorSpaceName, bool halfSize, QString colorSpace);
    // The same development into memory, as RGB888.
    static QImage openRawAndGetQImage(const QString& rawPath, QString& profileResourceId, QString& colorSpaceName,
                                      bool halfSize, QString colorSpace);

    // Qt's reader first; libtiff's RGBA interface for what Qt cannot read. An embedded RGB profile comes back
    // as the image's colour space.
    static QImage loadTiffImage(const QString& path);
    // The primary image as RGB888 (RGBA8888 when it has transparency), with the colour profile the file carries as
    // its colour space.
    static QImage loadHEICImage(const QString& path);
    // The size that image is decoded at, from the file's boxes (HeifBoxes) without libheif; invalid when the boxes do
    // not tell or refuse the file.
    static QSize heicImageSize(const QString& path);

    // Write the embedded ICC profile of an image to a file.
    static bool extractEmbeddedICC(const QString& imagePath, const QString& outputPath);
    static bool extractEmbedICCProfileFromTIFF(const QString& tiffPath, const QString& outputPath);
    static bool saveEmbeddedICC(const QString& imagePath, const QString& outputPath);

    static bool isRawType(const QString& path);
    static bool isNonRawType(const QString& path);
    static QString imagesFilter();

    // Writers: the image, the destination and the ICC profile file of the pixels (empty for none). TIFF and
    // DNG hold 16 bits per channel (8-bit values times 257, white full scale), uncompressed; all three embed the
    // profile. Only an RGB profile is accepted, since the pixels are RGB. The file appears only once it is whole. A
    // TIFF states the resolution given, none when none is known.
    static bool saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath);
    static bool saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath,
                                const ImageResolution& resolution);
    static bool saveImageAsDNG(const QImage& image, const QString& path, const QString& iccPath);
    static bool saveImageAsHEIC(const QImage& image, const QString& path, const QString& iccPath);
    // The TIFF writer a band of rows at a time (the same file); null when the profile file is no readable RGB
    // profile or the size is empty.
    static std::unique_ptr<ImageRowWriter> openTiffRows(const QString& path, const QString& iccPath, int width,
                                                        int height, const ImageResolution& resolution = {});

    // Adds the ICC profile tag to an open TIFF from the profile file; false (and no tag) when the file is no
    // readable ICC profile.
    static bool embedICCProfileInTIFF(tiff* tif, const char* iccPath);
};
