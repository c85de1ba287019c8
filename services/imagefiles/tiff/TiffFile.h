#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdarg>
#include <memory>

struct tiff;

// libtiff's warning and error handler of this program: it prints nothing. Installed once per process.
void quietWarningHandler(const char* module, const char* format, va_list args);

// How libtiff is opened in this program: its handlers print nothing, and no single allocation for a file from
// outside may exceed maxAllocation. A file written goes through file procedures of our own, so that the result of
// closing it is seen: libtiff's own close reports none.
class TiffFile {
public:
    TiffFile() = delete;

    struct Closer {
        void operator()(tiff* tif) const;
    };
    using Ptr = std::unique_ptr<tiff, Closer>;

    static constexpr qint64 maxAllocation = qint64(1) << 30;

    // Sets the quiet handlers (once per process; Qt's TIFF plugin shares them).
    static void installQuietHandlers();
    // The file opened with libtiff in mode ("r", "w"); null on failure.
    static Ptr open(const QString& path, const char* mode);
    // A new file (an existing one is emptied) opened for writing; null on failure.
    static Ptr create(const QString& path);
    // Writes what libtiff still holds of the file and closes it; false when writing or closing failed, and then
    // the file on disk must not be taken for whole. The handle is gone either way.
    static bool close(Ptr& tif);

    // The bytes of the embedded ICC profile tag; empty when there is none.
    static QByteArray iccProfile(tiff* tif);
    // Writes the ICC profile tag; false when libtiff refuses it.
    static bool setIccProfile(tiff* tif, const QByteArray& icc);
};
