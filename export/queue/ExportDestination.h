#pragma once

#include <QDateTime>
#include <QString>

// Where an exported file ends: its checked format, its time-stamped name, and its move into the export folder, which
// never replaces a file that stands there (another export of the same source in the same second, or a file of the
// user's), but takes the next numbered name instead.
class ExportDestination {
public:
    ExportDestination() = delete;

    // The highest number tried after the plain name.
    static constexpr int kMaxNumber = 9999;

    // "TIFF", "PNG" or "JPEG" for those names in any case; empty for anything else, which never reaches a file name.
    static QString checkedFormat(const QString& format);

    // "%1_%2.%3": the source's file name without its last suffix, the UTC time as yyyy-MM-ddTHH-mm-ss followed by
    // "Z", and the format in lower case: IMG_0042.CR2 as JPEG at 14:05:09 UTC on 1 March 2026 is
    // IMG_0042_2026-03-01T14-05-09Z.jpeg.
    static QString fileName(const QString& sourcePath, const QDateTime& time, const QString& format);

    // The name for number n: the name itself for n = 1, else n after a hyphen before the suffix
    // (IMG_0042_2026-03-01T14-05-09Z-2.jpeg).
    static QString numberedName(const QString& name, int n);

    // The lowest number (1 for the name itself) whose name is free in the folder at this moment; 0 when none is.
    static int firstFreeNumber(const QString& folder, const QString& name);

    // Moves file into folder under the name of number from, or of the next number whose name is free when that one is
    // taken, also by a file that appears meanwhile: no file in the folder is ever replaced. A file on another file
    // system is copied into the folder under a hidden name first, so that a half-copied file never shows under its
    // final name. Returns the final path, or an empty text when the move failed (file then stays where it was).
    static QString place(const QString& file, const QString& folder, const QString& name, int from = 1);
};
