#pragma once

#include "ProfileData.h"
#include "reading/ImageResolution.h"
#include "writing/ImageRowWriter.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Writing an image in a named format with the profile its pixels are in. The profile reaches the file through
// the path of its ICC file, which the resolver gives (the profile catalogue, writing its cache when needed).
class ImageSaving {
public:
    ImageSaving() = delete;

    using Resolver = std::function<QString(const ProfileData&)>;
    // The resolution a file is to state (none, when it is to state none); without one, a JPEG or PNG states what
    // Qt's writer says of the image (its dots per metre), a TIFF none.
    using Resolution = std::optional<ImageResolution>;

    // "TIFF", "DNG" and "HEIC" (any case) have writers of their own; every other format goes to Qt with the
    // profile attached as the image's colour space, but for a JPEG or PNG of 32-bit RGB pixels, which the row
    // writers write a band at a time into the file Qt would write (a PNG's compressed bytes deflated on the band
    // threads). A JPEG or PNG carries the profile's bytes also where Qt's colour space cannot hold the profile (a
    // table-based or printer profile): our writers store it, or put it into what Qt wrote. A profile larger than the
    // format holds fails the save. The destination's folder is created when missing. A file written by Qt's writer
    // (an image other than 32-bit RGB) cannot state that it has no resolution: it then states Qt's.
    static bool save(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                     const Resolver& resolve, const Resolution& resolution = std::nullopt);

    // The writer of an RGB file of that size a band of rows at a time: the same file save() writes of the whole
    // image (a JPEG compressed as its rows come, byte for byte), but for the compressed bytes of a PNG. Null, with a
    // warning, when the folder cannot be made or the profile cannot be resolved or read.
    static std::unique_ptr<ImageRowWriter> openRows(const QString& path, const QString& format,
                                                    const ProfileData& profile, int width, int height,
                                                    const Resolver& resolve,
                                                    const Resolution& resolution = std::nullopt);

    // Why a file of the format cannot carry the profile (too large for a JPEG), in words for the user; empty when it
    // can, or when the profile does not resolve (the writers then say so).
    static QString profileRefusal(const QString& format, const ProfileData& profile, const Resolver& resolve);

    static bool saveAsTIFF(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve, const ImageResolution& resolution = {});
    static bool saveAsDNG(const QImage& image, const QString& path, const ProfileData& profile,
                          const Resolver& resolve);
    static bool saveAsHEIC(const QImage& image, const QString& path, const ProfileData& profile,
                           const Resolver& resolve);
};
