#include "CatalogueHead.h"

#include "CatalogueCapacity.h"
#include "CatalogueEntries.h"
#include "CatalogueReader.h"
#include "RegularFile.h"

#include <QFile>
#include <QSet>

namespace {

// How the program's own file begins, and how each of its entries ends: the indentation of QJsonDocument::toJson,
// four blanks a level. A JSON string holds no line break, so in a document Qt reads, such a line is an entry's end.
constexpr char kFileStart[] = "{\n    \"assets\": [\n";
constexpr char kEntryEnd[] = "\n        }";

} // namespace

QList<AssetData> CatalogueHead::read(const QString& path, int maxAssets) {
    RegularFile file(path, CatalogueCapacity::maxDatabaseBytes);
    if (!file.isOpen())
        return {};
    QFile opened(file.descriptorPath());
    if (!opened.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(opened.read(headBytes), maxAssets);
}

QList<AssetData> CatalogueHead::fromBytes(const QByteArray& head, int maxAssets) {
    const QByteArrayView start(kFileStart);
    if (maxAssets <= 0 || !QByteArrayView(head).startsWith(start))
        return {};
    // The entries that end within the bytes, up to maxAssets.
    qsizetype end = -1;
    int whole = 0;
    for (qsizetype at = start.size(); whole < maxAssets; ++whole) {
        const qsizetype found = head.indexOf(kEntryEnd, at);
        if (found < 0)
            break;
        end = found + qsizetype(sizeof kEntryEnd) - 1;
        at = end;
    }
    if (whole == 0)
        return {};
    QByteArray document = head.left(end);
    document.append("\n    ]\n}\n");
    CatalogueReader::Result read = CatalogueReader::read(document, maxAssets);
    if (read.outcome != CatalogueReader::Outcome::Catalogue || read.leftOut > 0)
        return {};
    QList<AssetData> assets;
    QSet<QString> ids;
    for (CatalogueReader::Entry& entry : read.entries) {
        // The whole read gives such an id another one: the head ends before it.
        if (!CatalogueEntries::isValidAssetId(entry.id) || ids.contains(entry.id))
            break;
        ids.insert(entry.id);
        AssetData asset;
        asset.id = std::move(entry.id);
        asset.path = std::move(entry.path);
        asset.lastModified = entry.lastModified;
        asset.fileSize = entry.fileSize;
        assets.append(std::move(asset));
    }
    return assets;
}
