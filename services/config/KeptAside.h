#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The files the program keeps for the user and rewrites (the catalogue, the settings): when one cannot be taken
// whole as it is, the file as it was goes aside before anything is written in its place, under its own name
// followed by ".kept-" and the time (UTC), so that the user finds it again and a later one never replaces it.
class KeptAside {
public:
    KeptAside() = delete;

    // What a start did with such a file, for the window to tell the user once.
    struct Notice {
        enum class Outcome {
            None,        // the file was taken as it was (or there was none)
            Repaired,    // what could be read is in use, repaired; the file as it was is at keptPath
            Replaced,    // nothing of it could be used; it is at keptPath, and the program starts afresh
            LeftInPlace, // nothing of it could be used and it could not be moved: nothing is saved over it
        };
        Outcome outcome = Outcome::None;
        // Where the file as it was is now: the kept copy, or the file itself when it was left in place.
        QString keptPath;
        // Why, in English, for the log.
        QString reason;
    };

    // The name the file at path is kept under: "<path>.kept-yyyy-MM-ddTHH-mm-ssZ", then "-2", "-3", ... for the
    // n-th file kept in the same second.
    static QString keptName(const QString& path, const QDateTime& moment, int n = 1);
    // Moves whatever stands at path (a file, a folder, a pipe, a link) to its kept name; the new path, or empty when
    // it could not be moved.
    static QString moveAside(const QString& path);
    // Writes the bytes as a new file under the kept name of path, leaving path as it is; the new path, or empty when
    // the copy could not be written whole.
    static QString copyAside(const QString& path, const QByteArray& bytes);
};
