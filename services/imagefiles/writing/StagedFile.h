#pragma once

#include <QString>

#include <memory>

class FileInUse;
class QSaveFile;

// A file that appears at its target path only once it is whole. The writer fills a temporary file of a
// unique name in the target's folder; commit() renames it over the target (replacing an older file in one
// step, so a concurrent reader sees either the old or the new file, never half of one). A staged file that
// is not committed is removed when the object goes. The temporary file is marked in use (FileInUse) for as long as
// it is being filled, so that Clean up leaves it to its writer.
//
// Whole also after a power loss: commit() puts the file's bytes on the disk before the rename and the folder's
// new entry after it, so the target never shows under its name with bytes the disk does not hold yet.
class StagedFile {
public:
    // Whether commit waits for the disk. A scratch file whose user flushes it itself when it moves it on, or copies
    // it into another file and throws it away, gains nothing from a flush here: it is only renamed.
    enum class Durability { OnDisk, Scratch };

    explicit StagedFile(const QString& targetPath);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Where the writer writes; empty when the target's folder does not exist. Its name fits the file system's
    // 255 bytes also for a target whose own name is that long.
    const QString& temporaryPath() const { return m_temporaryPath; }
    // Fills the temporary file with the bytes of another file (every read, write, flush and close checked) and
    // puts them on the disk. False on any failure; the temporary file is then removed.
    bool copyFrom(const QString& sourcePath);
    // Fills the temporary file with the bytes (every write, the flush and the close checked) and puts them on the
    // disk. False on any failure, a full disk included; the temporary file is then removed.
    bool write(const QByteArray& bytes);
    // Moves the temporary file onto the target; false when the temporary file is missing, cannot be flushed to
    // the disk, or the rename fails. False too when the folder cannot be flushed after the rename: the target
    // then holds the new file, which a power loss may take away again.
    bool commit(Durability durability = Durability::OnDisk);

    // The name a staged file of a target named targetName (without its folder) gives its temporary file, its unique
    // part being `unique` (32 lower-case hex digits).
    static QString temporaryName(const QString& targetName, const QString& unique);
    // Whether a file's name (without its folder) is the name a staged file of a target named targetName, in the same
    // folder, gives its temporary file: exactly that form, its unique part of 32 lower-case hex digits. Such a file is
    // a writer's until it is committed or given up, and one that no running writer holds is what a killed one left;
    // a file of any other name may be the user's.
    static bool isStagedNameOf(const QString& fileName, const QString& targetName);

    // Puts a file's bytes on the disk (fsync). True when they are there, or when the file system keeps no
    // cache it could flush.
    static bool syncFile(const QString& path);
    // Puts a folder's entries (names just made, renamed or removed in it) on the disk.
    static bool syncFolder(const QString& folder);
    // Writes all the bytes to the descriptor, again after a signal interrupts it; false on an error or a write
    // that takes nothing.
    static bool writeAll(int descriptor, const char* bytes, qint64 size);
    // Commits a QSaveFile only when every byte written to it reached its temporary file, and cancels it otherwise:
    // Qt 6.4's commit() reports success, and puts the file in place of the old one, when its last buffered write
    // failed (a full disk).
    static bool commitSaveFile(QSaveFile& file);

private:
    // Removes the temporary file, errno kept as the failure that gave it up left it.
    void removeTemporary();

    QString m_targetPath;
    QString m_temporaryPath;
    std::unique_ptr<FileInUse> m_inUse;
    bool m_committed = false;
};
