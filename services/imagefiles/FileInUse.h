#pragma once

#include <QString>

// Marks a working file as read or written by running work (a load that develops a RAW file into its working
// TIFF and then reads it) for the lifetime of the object. A removal asked for meanwhile through
// removeWhenUnused is carried out when the last user lets go, so that the catalogue, pruning its files on the
// GUI thread, never pulls a file from under a load or an export on a worker thread. Any thread.
class FileInUse {
public:
    explicit FileInUse(const QString& path);
    ~FileInUse();
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    // Removes the file now when no work uses it (true), else once the last user lets go (false).
    static bool removeWhenUnused(const QString& path);
    static bool isInUse(const QString& path);

private:
    QString path;
};
