#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

struct tiff;

// How libtiff is opened in this program: its handlers print nothing, and no single allocation for a file from
// outside may exceed maxAllocation.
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

    // The bytes of the embedded ICC profile tag; empty when there is none.
    static QByteArray iccProfile(tiff* tif);
    // Writes the ICC profile tag; false when libtiff refuses it.
    static bool setIccProfile(tiff* tif, const QByteArray& icc);
};
