#pragma once

#include <QString>

// Marks a file in the cache as read or written by running work for the lifetime of the object: a load that develops
// a RAW file into its working TIFF and reads it back, a staged file while it is filled, a thumbnail while it is read
// or made, an export's working files. It is marked from before the file is made until the work is done with it. A
// removal asked for meanwhile through removeWhenUnused is carried out when the last user lets go, so that Clean up
// and the catalogue, pruning their files, never pull a file from under running work. Any thread.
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
