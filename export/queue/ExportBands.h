#pragma once

#include "ProfileData.h"
#include "reading/ImageResolution.h"

#include <QImage>
#include <QString>

#include <functional>

class ExportConversion;
class ExportThumbnail;
class TiffFileRows;

// Thumbnails made of an export's bands as they pass: of the source rows as read from the file (only when the source is
// read in bands), and of the result rows as written.
struct ExportBandThumbnails {
    ExportThumbnail* source = nullptr;
    ExportThumbnail* result = nullptr;
};

// An export's pixels a band of rows at a time, from the top: the rows of the source (read from the file as they are
// needed, or taken from the image already loaded), converted on the band threads, handed to the file's writer. The
// three run at once, each on a thread of its own (the writer on the calling thread), so that a band takes about as
// long as the slowest of them. A slot then holds two bands of source and of result pixels and what the writer keeps
// between bands, not two whole images (the writer of a format that needs the whole picture, one of Qt's other
// formats, gathers it). The flag is looked at on the calling thread between the bands written. Threads: besides the
// calling one, one for the reader (only when the rows come from the file) and one for the converter; the band work
// of all three goes to the process's shared band threads (ParallelBands), whose number is fixed by the cores.
class ExportBands {
public:
    ExportBands() = delete;

    enum class Outcome { Written, Cancelled, ReadFailed, ConversionFailed, WriteFailed, OutOfMemory };

    using Thumbnails = ExportBandThumbnails;

    // Pixels in a band: about as many as the band threads convert in a few dozen pieces, and small enough that the
    // two bands of source and of result pixels a slot holds come to 16 MB, and the stages wait for each other only
    // briefly at the first and last bands.
    static constexpr int kBandPixels = 1024 * 1024;

    // The source is `rows` when given (read from its current row on), else `whole` (32-bit pixels as the conversion's
    // source profile reads them: RGB32, or a CMYK photograph's inks); its size is the
    // conversion's. The file is written at `path` in `format` with `profile` through the image-file services and
    // appears there only when Written. `cancelled` is called on the calling thread only; `bandPixels` is the size
    // of a band (smaller for the tests, so that small images take many bands). Memory running short on any of the
    // export's threads gives OutOfMemory. The file is a scratch file: it is not flushed to the disk, because the
    // export either flushes it as it puts it in its folder or signs it into another file, which is flushed instead.
    // The file states `resolution` (none when none is known).
    static Outcome run(TiffFileRows* rows, const QImage& whole, const ExportConversion& conversion, const QString& path,
                       const QString& format, const ProfileData& profile, const std::function<bool()>& cancelled,
                       int bandPixels = kBandPixels, const Thumbnails& thumbnails = {},
                       const ImageResolution& resolution = {});

    // Reads every row into a new 32-bit RGB image; false (image null) when the file fails, std::bad_alloc when the
    // image or a band's buffers cannot be allocated.
    static bool readWhole(TiffFileRows& rows, QImage& image);
};
