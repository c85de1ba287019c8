#pragma once

#include "BuiltInProfile.h"
#include "FuzzSupport.h"
#include "ImageFileHeader.h"
#include "ImageLoading.h"
#include "ProfileData.h"
#include "ProfileOrigin.h"
#include "cmyk/CmykJpegReader.h"
#include "cmyk/CmykTiffReader.h"
#include "reading/ImageResolution.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The roads a gray or CMYK photograph takes into the program, shared by the photo harnesses.
namespace PhotoReading {

// What the profile catalogue gives the loader, without the catalogue: the built-in spaces by name, and an embedded
// profile as a file in the private folder, where the catalogue would cache it.
inline ImageLoading::Catalogue catalogue() {
    ImageLoading::Catalogue c;
    c.defaultRawProfile = [] { return ProfileData(); };
    c.byName = [](const QString& name) {
        ProfileData p;
        p.builtInProfile = name == QLatin1String("ProPhoto RGB") ? BuiltInProfile::ProPhotoRgb
                           : name == QLatin1String("Display P3") ? BuiltInProfile::DisplayP3
                                                                 : BuiltInProfile::SRgb;
        p.description = p.originalDescription = name;
        return p;
    };
    c.fromEmbedded = [](const QByteArray& icc, const QString& name) {
        ProfileData p;
        p.builtInProfile = BuiltInProfile::File;
        p.origin = ProfileOrigin::Embedded;
        p.path = FuzzSupport::writeFile(QStringLiteral("embedded.icc"), icc);
        p.description = name;
        return p;
    };
    c.noProfileText = QStringLiteral("No Profile");
    c.rawCacheFolder = FuzzSupport::folder() + QStringLiteral("/raw_cache/");
    return c;
}

// What the file says of its colours, its CMYK samples whatever its profile (the loader reaches them only under a
// CMYK profile that can be read), the loaded image (a JPEG also at the preview's half size), the thumbnail source, the
// resolution and the share of memory the catalogue gives its decode. Gives a figure that depends on all.
inline qsizetype readEveryWay(const QString& path) {
    static const ImageLoading::Catalogue shared = catalogue();
    const ImageFileColour colour = ImageFileHeader::colour(path);
    qsizetype sink = colour.icc.size() + qsizetype(ImageFileColour::fit(colour.icc, colour.pixels));
    if (colour.pixels == ImageFileColour::Pixels::Cmyk) {
        const CmykSamples samples =
            colour.format == ImageFileColour::Format::Tiff ? CmykTiffReader::read(path) : CmykJpegReader::read(path);
        sink += qsizetype(samples.bytes.size());
    }
    bool isRaw = false;
    ProfileData profile;
    sink += ImageLoading::load(path, isRaw, profile, shared).sizeInBytes() + profile.path.size();
    // The preview's load at half size: a JPEG is then decoded smaller by libjpeg itself, a road of its own.
    if (colour.format == ImageFileColour::Format::Jpeg)
        sink += ImageLoading::load(path, isRaw, profile, shared, 0.5).sizeInBytes();
    sink += ImageLoading::thumbnailSource(path).sizeInBytes();
    // The resolution an export would state: the JFIF and EXIF markers, the pHYs and eXIf chunks, the TIFF tags.
    const ImageResolution resolution = ImageFileHeader::resolution(path);
    sink += qsizetype(resolution.unit) + qsizetype(resolution.x > 1);
    // The catalogue's estimate of the thumbnail's decode reads the header too.
    sink += qsizetype(ImageLoading::thumbnailMemory(path) & 0xFF);
    return sink;
}

// A harness's input read every way when it begins with one of the signatures, as a file of that signature's suffix;
// other inputs are left alone.
struct Signature {
    const char* bytes;
    const char* suffix;
};
inline int readEveryWay(const std::uint8_t* data, std::size_t size, std::initializer_list<Signature> signatures,
                        qsizetype& sink) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    for (const Signature& s : signatures) {
        if (!bytes.startsWith(s.bytes))
            continue;
        const QString path = FuzzSupport::writeFile(QStringLiteral("input.") + QLatin1String(s.suffix), bytes);
        if (!path.isEmpty())
            sink += readEveryWay(path);
        break;
    }
    return 0;
}

} // namespace PhotoReading
