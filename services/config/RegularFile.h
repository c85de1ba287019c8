#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A file the program reads, opened only when it is a regular file. Everything it reads comes from outside, and a
// name may stand for a pipe (whose open waits for a writer for ever), a device (endless, or with side effects of
// its own when opened) or a folder: what is not a regular file by its name is never opened, and what is opened is
// opened without blocking and judged again on the open descriptor, so a name switched in between is caught too.
//
// The one place every road of the program (the kept files, the images added, loaded and exported, the time-stamp
// roots) asks. Safe on any thread.
class RegularFile {
public:
    enum class Status {
        Open,       // a regular file, open for reading
        Absent,     // nothing of that name
        NotRegular, // a folder, a pipe, a device or a socket
        TooLarge,   // a regular file over the size it may have
        Unreadable, // there, but it could not be opened
    };

    // Opens the file at path for reading when it is a regular file of at most maxBytes (no bound when negative).
    explicit RegularFile(const QString& path, qint64 maxBytes = -1);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // What the file is not, as a clause ("it is a pipe, not a regular file"); empty while it is open.
    const QString& reason() const { return m_reason; }
    // The size the descriptor reports; -1 when nothing was opened.
    qint64 size() const { return m_size; }
    // A name of the open file itself: whoever opens it by that name gets this very file, whatever the original
    // name has come to mean since. Empty when nothing is open.
    QString descriptorPath() const;

    // The whole file, read from the descriptor; at most maxBytes, so a file that grew past its bound after it was
    // opened is refused (TooLarge) rather than read on. Null when nothing is open or the read failed.
    QByteArray readAll();

    // Why the name must not be read, as a clause: it stands for something other than a regular file, by its name or
    // on the opened descriptor. Empty for a regular file, and for a name a reader fails on by itself at once (nothing
    // there, no permission), so that such a failure is reported as it always was.
    static QString refusal(const QString& path);
    // What path names when it names something other than a regular file (following links), as a clause; empty for
    // a regular file and for nothing at all. Opens nothing.
    static QString notRegular(const QString& path);

private:
    int descriptor = -1;
    Status m_status = Status::Absent;
    QString m_reason;
    qint64 m_size = -1;
    qint64 m_maxBytes = -1;
};
