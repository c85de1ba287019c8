#pragma once

#include "ProfileData.h"

#include <QImage>
#include <QString>

#include <functional>

// Writing an image in a named format with the profile its pixels are in. The profile reaches the file through
// the path of its ICC file, which the resolver gives (the profile catalogue, writing its cache when needed).
class ImageSaving {
public:
    ImageSaving() = delete;

    using Resolver = std::function<QString(const ProfileData&)>;

    // "TIFF", "DNG" and "HEIC" (any case) have writers of their own; every other format goes to Qt with the
    // profile attached as the image's colour space. The destination's folder is created when missing.
    static bool save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                     const Resolver& resolve);

    static bool saveAsTIFF(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve);
    static bool saveAsDNG(const QImage& image, const QString& path, const ProfileData& profile,
                          const Resolver& resolve);
    static bool saveAsHEIC(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve);
};
