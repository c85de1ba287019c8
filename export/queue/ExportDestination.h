#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class FileInUse;

// Where an exported file ends: its checked format, its time-stamped name, and its move into the export folder, which
// never replaces a file that stands there (another export of the same source in the same second, or a file of the
// user's), but takes the next numbered name instead.
class ExportDestination {
public:
    ExportDestination() = delete;

    // The highest number tried after the plain name.
    static constexpr int kMaxNumber = 9999;
    // The longest file name the file systems take, in bytes of its UTF-8 form.
    static constexpr qsizetype kMaxNameBytes = 255;

    // "TIFF", "PNG" or "JPEG" for those names in any case; empty for anything else, which never reaches a file name.
    static QString checkedFormat(const QString& format);

    // "%1_%2.%3": the source's file name without its last suffix, the UTC time as yyyy-MM-ddTHH-mm-ss followed by
    // "Z", and the format in lower case: IMG_0042.CR2 as JPEG at 14:05:09 UTC on 1 March 2026 is
    // IMG_0042_2026-03-01T14-05-09Z.jpeg. A base name too long for that is shortened at a character boundary, so
    // that the name, also with the highest number numberedName gives it, fits in kMaxNameBytes.
    static QString fileName(const QString& sourcePath, const QDateTime& time, const QString& format);

    // The name for number n: the name itself for n = 1, else n after a hyphen before the suffix
    // (IMG_0042_2026-03-01T14-05-09Z-2.jpeg).
    static QString numberedName(const QString& name, int n);

    // The lowest number (1 for the name itself) whose name is free in the folder at this moment; 0 when none is.
    static int firstFreeNumber(const QString& folder, const QString& name);

    // Moves file into folder under the name of number from, or of the next number whose name is free when that one is
    // taken, also by a file that appears meanwhile: no file in the folder is ever replaced. A file on another file
    // system is copied into the folder under a hidden name first, so that a half-copied file never shows under its
    // final name. The file's bytes are on the disk before it takes its name, and the folder's entry after: a file
    // reported placed is still whole after a power loss. Returns the final path, or an empty text when the move
    // failed (file then stays where it was) or could not be made durable (nothing is left under the name); errno
    // then says why (ENOSPC, EACCES, EROFS, ENOENT for a folder that is gone, ...).
    static QString place(const QString& file, const QString& folder, const QString& name, int from = 1);

    // A name held in the export folder for a file that is not written yet: an empty file of this export under the
    // first free numbered name, made only where no file stands, so that nothing else can take the name meanwhile
    // (a signed file's credentials name it before it is placed). commit() puts the file in its place; a claim that
    // is not committed gives its name back.
    //
    // Every claim is recorded in a working folder before its empty file is made, and the record goes with the
    // claim: a process killed while it held one leaves the record, and removeAbandonedClaims() at the next start
    // takes away the empty file if it is still the one that claim made.
    class Claim {
    public:
        Claim() = default;
        ~Claim();
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;

        bool isValid() const { return !target.isEmpty(); }
        const QString& path() const { return target; }
        QString fileName() const;
        // Moves file onto the claimed name (copying it from another file system through a hidden name in the
        // folder). Refused, and the claim given back, when the claimed file is no longer this claim's empty file:
        // what stands there now is never replaced. The file is on the disk before it takes the name, the folder's
        // entry after. The final path, or an empty text on failure (file stays; the name is given back).
        QString commit(const QString& file);

    private:
        friend class ExportDestination;
        void release();
        void forgetRecord();
        // Whether the claimed name still holds this claim's own empty file.
        bool stillOurs() const;

        QString target;
        QString record;
        // The record is this claim's for as long as it holds the name: Clean up leaves it alone.
        std::unique_ptr<FileInUse> recordInUse;
        quint64 device = 0;
        quint64 inode = 0;
    };
    // Claims the first free numbered name of name in folder, recorded in the export's working folder; an invalid
    // claim when none could be made or recorded.
    static Claim claim(const QString& folder, const QString& name);
    // The same with the records kept in recordFolder.
    static Claim claim(const QString& folder, const QString& name, const QString& recordFolder);

    // For each claim recorded in recordFolder whose process ended without committing or giving it back: removes
    // its file when that is still the empty file the claim made (same file system and file number, still empty,
    // unchanged since, one name only), and the record in any case. Anything else under the name is left alone.
    // Only while no process can hold a claim recorded there, before any export starts. Returns how many files
    // were removed.
    static int removeAbandonedClaims(const QString& recordFolder);
};
