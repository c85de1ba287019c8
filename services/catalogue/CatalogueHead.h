#pragma once

#include "AssetData.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The first photographs of database.json, read from the first bytes of the file while the whole file is still being
// read, so that the strip can show its first cells at once: a catalogue of 200,000 takes a good part of a second to
// read, and longer on a busy machine. Found only in the form the program writes (one entry a line block, as
// QJsonDocument::toJson indents them): the entries of the first bytes are read by the catalogue's own reader as a
// document of their own, and taken up to the first whose id the whole read might change (one that is not the
// catalogue's own form, or that comes twice). Nothing else is judged here: what the head shows is confirmed, or
// withdrawn, once the whole file has been read. Any thread; reads, never writes.
class CatalogueHead {
public:
    CatalogueHead() = delete;

    // How much of the file is looked at.
    static constexpr qsizetype headBytes = 64 * 1024;

    // The first photographs of the file at path (at most maxAssets); none when the file does not begin as the
    // program writes it.
    static QList<AssetData> read(const QString& path, int maxAssets);
    // The same for the first bytes of a file.
    static QList<AssetData> fromBytes(const QByteArray& head, int maxAssets);
};
