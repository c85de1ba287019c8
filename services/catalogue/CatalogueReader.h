#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

// Reads the entries of database.json's bytes. The file comes from outside and may hold a million photographs, so it
// is never made into one JSON document: it is read once from end to end by a streaming JSON reader, which keeps
// only the entries that name a file, at most maxAssets of them. Every byte is checked on the way, those of an entry
// left out and those past the last entry kept included, and the verdict is the one Qt's parser gives the whole
// document: text that is not JSON to Qt, or whose top level is not an object, holds no catalogue. A file of a few
// bytes an entry, or a few huge values, costs no more than its own bytes and a bounded piece besides. The texts of
// the entries kept (their paths and ids) are made from the file's bytes on a few threads as the reading goes on.
class CatalogueReader {
public:
    CatalogueReader() = delete;

    // The largest entry taken, and the most of a string the reader holds at once: an entry larger than this is no
    // part of a catalogue this program writes (a path of the longest kind takes a few kilobytes).
    static constexpr qsizetype maxPieceBytes = 1024 * 1024;

    struct Entry {
        QString id;             // as the file gives it; checked and repaired by the catalogue
        QString path;           // never empty
        QDateTime lastModified; // invalid when the entry gives none or it does not parse
        qint64 fileSize = -1;   // -1 when the entry gives no usable size
        // The entry gives a size that is no file's size (not a whole number of bytes from 0 to 2^53, or no number):
        // it is left out, and the catalogue then holds the entry otherwise than the file does.
        bool sizeLeftOut = false;
    };
    enum class Outcome {
        Catalogue,      // entries holds what the file names
        NoCatalogue,    // the bytes are not JSON, or their top level is not an object
        AssetsNotAList, // "assets" is there but is not a list
    };
    struct Result {
        Outcome outcome = Outcome::NoCatalogue;
        std::vector<Entry> entries;
        // Elements of "assets" left out, in all and by why: no object or no path, larger than maxPieceBytes, or
        // past maxAssets.
        qsizetype leftOut = 0;
        qsizetype leftOutUnnamed = 0;
        qsizetype leftOutTooLarge = 0;
        qsizetype leftOutPastLimit = 0;
    };

    static Result read(const QByteArray& bytes, qsizetype maxAssets);

    // A moment as the catalogue writes it (QDateTime::toString(Qt::ISODate) of a UTC time, "2026-01-31T08:05:09Z") is
    // read directly, the way QDateTime::fromString reads it; any other spelling is left to QDateTime::fromString.
    static QDateTime recordedMoment(const QString& text);
};
