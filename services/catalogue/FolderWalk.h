#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The image files of a dropped folder and of its folders, found by their names' bytes as the file system holds them,
// so that a file the program cannot name is reported rather than dropped without a word: a name whose bytes are not
// UTF-8 (old archives, shared drives, some cards write Latin-1 names) cannot be given back to the file system through
// the program's text, nor can a path longer than the system takes. Links to folders are not followed (no loops);
// links to files are listed by their own names. The files come in the order a shoot is looked at: each folder's files
// first, in natural name order as file managers sort them ("shot2" before "shot10", letter case aside), then its
// sub-folders, each the same way, in the same order.
class FolderWalk {
public:
    FolderWalk() = delete;

    // The longest path the system opens by name, in bytes (PATH_MAX, the terminating zero included).
    static constexpr qsizetype kMaxPathBytes = 4096;

    struct Unnamed {
        QString shownPath; // the path with every byte that is not UTF-8 shown as U+FFFD
        QString reason;    // why the program cannot open it by name
    };
    struct Result {
        QStringList paths;      // the files whose extension is one of the extensions, in the walk's order
        QList<Unnamed> unnamed; // files of those extensions it cannot name
    };

    // Walks folder (a path the program can name) for files whose extension, compared ignoring case, is one of
    // extensions (lower case, without the dot).
    static Result walk(const QString& folder, const QStringList& extensions);
    // The same, handing what was found to `sink` after each folder's files have been listed: the sink takes what it
    // wants of `found` (it is not emptied for it) and returns false to end the walk there.
    using Sink = std::function<bool(Result& found)>;
    static void walk(const QString& folder, const QStringList& extensions, const Sink& sink);

    // What follows the last dot of a name or a path given as bytes, in lower case; empty when there is no dot.
    static QString suffixOf(const QByteArray& name);
    // For a single path given as bytes (a dropped file): why the program cannot name it; empty when it can.
    static QString unnamedReason(const QByteArray& pathBytes);
    // The reasons, as the user reads them.
    static QString notUtf8Reason();
    static QString tooLongReason(qsizetype bytes);
};
