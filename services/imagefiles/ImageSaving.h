#pragma once

#include "ImageRowWriter.h"
#include "ProfileData.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// Writing an image in a named format with the profile its pixels are in. The profile reaches the file through
// the path of its ICC file, which the resolver gives (the profile catalogue, writing its cache when needed).
class ImageSaving {
public:
    ImageSaving() = delete;

    using Resolver = std::function<QString(const ProfileData&)>;

    // "TIFF", "DNG" and "HEIC" (any case) have writers of their own; every other format goes to Qt with the
    // profile attached as the image's colour space, but for a PNG of 32-bit RGB pixels, which the PNG row writer
    // deflates on the band threads into the file Qt would write but for its compressed bytes. The destination's
    // folder is created when missing.
    static bool save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                     const Resolver& resolve);

    // The writer of an RGB file of that size a band of rows at a time: the same file save() writes of the whole
    // image (a JPEG compressed as its rows come, byte for byte), but for the compressed bytes of a PNG. Null, with a
    // warning, when the folder cannot be made or the profile cannot be resolved or read.
    static std::unique_ptr<ImageRowWriter> openRows(const QString& path, const QString& format,
                                                    const ProfileData& profile, int width, int height,
                                                    const Resolver& resolve);

    static bool saveAsTIFF(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve);
    static bool saveAsDNG(const QImage& image, const QString& path, const ProfileData& profile,
                          const Resolver& resolve);
    static bool saveAsHEIC(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve);
};
