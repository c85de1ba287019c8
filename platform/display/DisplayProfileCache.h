#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>

class QTemporaryFile;

// Keeps display profiles that the platform hands over as bytes in the application's profile cache, as
// "<lower-case hex MD5 of the bytes>.icc": the same profile always has the same path, and a changed
// profile a new one.
class DisplayProfileCache {
public:
    // The application's profile cache folder, ending in "/" (the folder the profile catalogue writes to).
    static QString folder();

    // The file holding these bytes, written first when it is missing; empty for empty bytes or when the
    // file cannot be written. The file appears whole or not at all, also when two threads store at once.
    static QString store(const QByteArray& bytes);

    // A profile stored a part at a time as it arrives, so that a large one is never held whole: the parts go into a
    // temporary file of the cache folder, which becomes the profile's file once it is whole (or goes, when that file
    // is there already, or when the writer is dropped unfinished).
    class Writer {
    public:
        Writer();
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // False once a part could not be written (or the file not made).
        bool append(const char* data, qsizetype size);
        // The file holding all the parts, as store() names it; empty when nothing was written or writing failed.
        QString finish();

    private:
        std::unique_ptr<QTemporaryFile> file;
        QCryptographicHash digest{QCryptographicHash::Md5};
        qint64 size = 0;
        bool good = false;
    };
};
