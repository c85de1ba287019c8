#pragma once

#include "AssetData.h"
#include "FolderWalk.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Finds the files of an addition and makes their records, away from the GUI thread: a dropped folder of 200,000
// photographs is walked, each file looked at once (is it a regular file, its size and time) and given its id, and
// the records are handed on in pieces as they are made, so that the catalogue takes them a piece at a time while
// the window keeps answering. The order is the addition's: the URLs as given, each folder as FolderWalk walks it.
// What is already catalogued is not known here: the catalogue leaves out duplicates as the pieces arrive.
class FileIntake {
public:
    FileIntake() = delete;

    struct Piece {
        QList<AssetData> assets;            // new records, in order
        QList<FolderWalk::Unnamed> unnamed; // files of a supported type the program cannot name, in order
        bool last = false;                  // the addition ends with this piece
    };
    // Takes each piece; called on the intake's thread.
    using Deliver = std::function<void(Piece&& piece)>;
    // True once the addition is to end (the catalogue cleared, the program ending).
    using Stop = std::function<bool()>;

    // The most records a piece holds, and how long records wait for more before they are handed on.
    static constexpr qsizetype pieceSize = 2000;
    static constexpr qint64 pieceMilliseconds = 40;

    // Dropped or chosen files and folders: local files of the extensions (lower case, without the dot) and every
    // such file below a folder. Ends early, with a last piece, once `stopped` holds.
    static void takeUrls(const QList<QUrl>& urls, const QStringList& extensions, const Stop& stopped,
                         const Deliver& deliver);
    // Files by path, each as given.
    static void takePaths(const QStringList& paths, const Stop& stopped, const Deliver& deliver);

    // The record of one file: a fresh id, its modification time and size (a file that is not there at all gets
    // neither, and is still taken: it is reported with its batch's failures). Nothing for what is there and is no
    // regular file (a pipe, a device, a folder named like an image): reading it would never end. Logged.
    static std::optional<AssetData> recordOf(const QString& path);
};
