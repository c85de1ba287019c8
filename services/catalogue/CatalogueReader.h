#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

// Reads the entries of database.json's bytes. The file comes from outside and may hold a million photographs, so it
// is never made into one JSON document: its frame (the top-level object, the "assets" list and the places where its
// entries begin and end) is scanned in place, and the entries are handed to Qt's JSON parser a bounded piece at a
// time. A piece costs memory in proportion to its own bytes, and only entries that name a file are kept, at most
// maxAssets of them: a file of a few bytes an entry, or a few huge values, costs no more than a real catalogue of
// its size. The verdict is the one Qt gives the whole document: text that is not JSON, or not an object, holds no
// catalogue.
class CatalogueReader {
public:
    CatalogueReader() = delete;

    // The largest piece handed to the JSON parser at once: an entry, or a value of the top-level object, larger than
    // this is no part of a catalogue this program writes (a path of the longest kind takes a few kilobytes).
    static constexpr qsizetype maxPieceBytes = 1024 * 1024;

    struct Entry {
        QString id;             // as the file gives it; checked and repaired by the catalogue
        QString path;           // never empty
        QDateTime lastModified; // invalid when the entry gives none or it does not parse
        qint64 fileSize = -1;   // -1 when the entry gives no usable size
    };
    enum class Outcome {
        Catalogue,      // entries holds what the file names
        NoCatalogue,    // the bytes are not JSON, or their top level is not an object
        AssetsNotAList, // "assets" is there but is not a list
    };
    struct Result {
        Outcome outcome = Outcome::NoCatalogue;
        std::vector<Entry> entries;
        // Elements of "assets" left out: no object, no path, larger than a piece, or past maxAssets.
        qsizetype leftOut = 0;
    };

    static Result read(const QByteArray& bytes, qsizetype maxAssets);

    // A moment as the catalogue writes it (QDateTime::toString(Qt::ISODate) of a UTC time, "2026-01-31T08:05:09Z") is
    // read directly, the way QDateTime::fromString reads it; any other spelling is left to QDateTime::fromString.
    static QDateTime recordedMoment(const QString& text);
};
