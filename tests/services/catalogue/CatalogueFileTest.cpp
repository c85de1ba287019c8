#include "CatalogueCapacity.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"
#include "ImageFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// database.json as the Part lays it down: one document, written whole by Qt.
QByteArray qtWhole(const QList<AssetData>& assets) {
    QJsonArray entries;
    for (const AssetData& asset : assets) {
        QJsonObject object{
            {"id", asset.id}, {"path", asset.path}, {"lastModified", asset.lastModified.toString(Qt::ISODate)}};
        if (asset.fileSize >= 0)
            object.insert("fileSize", double(asset.fileSize));
        entries.append(object);
    }
    return QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson(QJsonDocument::Indented);
}

AssetData asset(const QString& path, const QDateTime& moment = {}, qint64 size = -1, int n = 0) {
    AssetData a;
    a.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-%1").arg(n, 12, 10, QLatin1Char('0'));
    a.path = path;
    a.lastModified = moment;
    a.fileSize = size;
    return a;
}

// Paths with every kind of character Qt's writer treats apart: plain, escaped with a letter or as \u00XX, UTF-8 of
// two, three and four bytes, and surrogates that are no pair.
QStringList trickyPaths() {
    QString everyUnit;
    for (int u = 0; u <= 0xFFFF; ++u)
        everyUnit.append(QChar(char16_t(u)));
    return {
        QString(),
        QStringLiteral("/photos/a.png"),
        QStringLiteral("/quote\"back\\slash/"),
        QStringLiteral("/\b\f\n\r\t\x01\x1f\x7f/"),
        QString::fromUtf8("/Été/写真/🙂.jpg"),
        QStringLiteral("/lone") + QChar(0xD800) + QStringLiteral("high") + QChar(0xDC00) + QChar(0xDBFF),
        QString(QChar(0xDFFF)) + QChar(0xD83D) + QChar(0xDE42) + QChar(0x2028) + QChar(0xFFFD),
        QStringLiteral("/") + QString(254, QLatin1Char('x')),
        everyUnit,
    };
}

// The catalogue's own writer lays out every entry byte for byte as Qt lays out the whole document, whatever the
// path, the date and the size; and every entry takes at most what the tally counts for it.
TEST(CatalogueFile, EntriesAreWrittenAsQtWritesTheWholeDocumentAndCountedAtTheirLargest) {
    const QStringList paths = trickyPaths();
    const QList<QDateTime> moments = {
        QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0, 0), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 14 * 3600),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, -14 * 3600),
        QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::LocalTime),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-5, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(),
    };
    const QList<qint64> sizes = {-1, 0, 123, 24000000, qint64(1) << 53, (qint64(1) << 53) + 1, 0x7fffffffffffffffLL};
    // Every combination, each tricky path once with every date and size; then many entries (the path of every
    // character aside).
    QList<QList<AssetData>> catalogues = {{}};
    for (const QString& path : paths) {
        QList<AssetData> assets;
        for (const QDateTime& moment : moments)
            for (const qint64 size : sizes)
                assets.append(asset(path, moment, size, int(assets.size())));
        catalogues.append(assets);
    }
    QList<AssetData> many;
    for (int i = 0; i < 5000; ++i)
        many.append(
            asset(paths.at(i % (paths.size() - 1)), moments.at(i % moments.size()), sizes.at(i % sizes.size()), i));
    catalogues.append(many);
    for (const QList<AssetData>& assets : std::as_const(catalogues)) {
        const QByteArray written = CatalogueWriter::databaseBytes(assets);
        const QByteArray expected = qtWhole(assets);
        ASSERT_EQ(written.size(), expected.size()) << assets.size();
        EXPECT_TRUE(written == expected) << assets.size();
    }

    EXPECT_EQ(CatalogueCapacity::frameBytes(), qtWhole({}).size());
    const QDateTime longest(QDate(2000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, -14 * 3600);
    const AssetData other = asset("/other.png", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), 1);
    for (const QString& path : paths) {
        // An entry followed by another: its lines and the separator after it.
        const qint64 largest = qtWhole({asset(path, longest, qint64(1) << 53), other}).size() - qtWhole({other}).size();
        EXPECT_EQ(CatalogueCapacity::largestEntryBytes(path), largest) << path.size();
        for (const QDateTime& moment : moments)
            for (const qint64 size : {qint64(-1), qint64(0), qint64(1) << 53})
                EXPECT_LE(qtWhole({asset(path, moment, size), other}).size() - qtWhole({other}).size(), largest);
    }
}

// The catalogue's own bounds hold the goal's catalogue: a million photographs with paths of 255 bytes.
TEST(CatalogueFile, AMillionPhotographsWithLongPathsFitTheBounds) {
    CatalogueCapacity capacity;
    const QString path = QStringLiteral("/") + QString(254, QLatin1Char('p'));
    int taken = 0;
    while (capacity.take(path))
        ++taken;
    EXPECT_EQ(taken, CatalogueCapacity::maxAssets);
    EXPECT_LE(capacity.bytes(), CatalogueCapacity::maxDatabaseBytes);

    // With paths of 4,000 bytes the file's bound comes first.
    CatalogueCapacity longPaths;
    const QString longPath = QStringLiteral("/") + QString(3999, QLatin1Char('p'));
    qsizetype longTaken = 0;
    while (longPaths.take(longPath))
        ++longTaken;
    EXPECT_EQ(longTaken, (CatalogueCapacity::maxDatabaseBytes - CatalogueCapacity::frameBytes()) /
                             CatalogueCapacity::largestEntryBytes(longPath));
    longPaths.giveBack(longPath);
    EXPECT_TRUE(longPaths.take(longPath));
    // What room is left takes shorter ones, up to the byte.
    while (longPaths.take(QStringLiteral("/a")))
        ;
    EXPECT_GT(longPaths.bytes() + CatalogueCapacity::largestEntryBytes(QStringLiteral("/a")),
              CatalogueCapacity::maxDatabaseBytes);
    EXPECT_LE(longPaths.bytes(), CatalogueCapacity::maxDatabaseBytes);
}

// A catalogue a start would not read back whole is not written: the file on the disk stays the last one a start
// reads.
TEST(CatalogueFile, ACatalogueAStartWouldNotReadIsNeverWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("database.json");
    const QByteArray before = qtWhole({asset("/photos/a.png")});
    ASSERT_TRUE(ImageFixtures::writeBytes(path, before));
    const QList<AssetData> tooMany(CatalogueCapacity::maxAssets + 1, asset("/p"));
    QString error;
    EXPECT_FALSE(CatalogueWriter::writeDatabase(path, tooMany, &error));
    EXPECT_TRUE(error.contains("more than a start reads")) << error.toStdString();
    EXPECT_EQ(ImageFixtures::fileBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

struct Verdict {
    CatalogueReader::Outcome outcome = CatalogueReader::Outcome::NoCatalogue;
    QStringList paths;
    qsizetype leftOut = 0;
};

// What the Part reads from a document Qt parses whole.
Verdict qtVerdict(const QByteArray& bytes) {
    Verdict verdict;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return verdict;
    const QJsonValue list = document.object().value("assets");
    if (!list.isUndefined() && !list.isArray()) {
        verdict.outcome = CatalogueReader::Outcome::AssetsNotAList;
        return verdict;
    }
    verdict.outcome = CatalogueReader::Outcome::Catalogue;
    for (const QJsonValue& entry : list.toArray()) {
        const QString path = entry.toObject().value("path").toString();
        if (entry.isObject() && !path.isEmpty())
            verdict.paths.append(path);
        else
            ++verdict.leftOut;
    }
    return verdict;
}

Verdict readerVerdict(const QByteArray& bytes, qsizetype maxAssets = CatalogueCapacity::maxAssets) {
    const CatalogueReader::Result result = CatalogueReader::read(bytes, maxAssets);
    Verdict verdict{result.outcome, {}, result.leftOut};
    for (const CatalogueReader::Entry& entry : result.entries)
        verdict.paths.append(entry.path);
    return verdict;
}

QByteArray nested(int depth, const QByteArray& inner = "1") {
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// The entries are read a piece at a time, yet what a file gives is what Qt gives it parsed whole: the same verdict
// (no catalogue, "assets" no list, a catalogue) and the same entries, for every way JSON can be written or broken.
TEST(CatalogueReader, GivesWhatQtGivesTheWholeDocument) {
    QList<QByteArray> documents = {
        "",
        "   ",
        "{",
        "{}",
        "\xEF\xBB\xBF{\"assets\": [{\"path\": \"/bom\"}]}",
        "[{\"path\": \"/a\"}]",
        "\"text\"",
        "{\"assets\": []}",
        "{\"version\": 1, \"assets\": [{\"id\": \"x\", \"path\": \"/a\"}, 1, \"s\", {\"path\": \"\"}, {\"path\": 7}, "
        "{}, "
        "[], null, {\"path\": \"/b\", \"extra\": {\"path\": \"/no\"}}]}",
        "{\"ass\\u0065ts\": [{\"path\": \"/escaped key\"}]}",
        "{\"assets\": 5, \"assets\": [{\"path\": \"/last wins\"}]}",
        "{\"assets\": [{\"path\": \"/first\"}], \"assets\": {}}",
        "{\"assets\": [{\"path\": \"/a\"}], \"version\": tru}",
        "{\"assets\": [{\"path\": \"/a\"},]}",
        "{\"assets\": [,{\"path\": \"/a\"}]}",
        "{\"assets\": [{\"path\": \"/a\"}]} x",
        "{\"assets\": [{\"path\": \"/a\"}]}\n\t\r ",
        "{\"assets\": [{\"path\": \"/a\"}],}",
        "{\"assets\": [{\"path\": \"/a\"}], \"\xff\": 1}",
        "{\"notes\": \"\xff\", \"assets\": []}",
        "{\"assets\": [{\"path\": \"/a\" \"id\": \"b\"}]}",
        "{\"assets\": [{\"path\": \"/a\"} {\"path\": \"/b\"}]}",
        "{\"assets\": [{\"path\": \"/\\\"quoted\\\\\\u00e9\\ud83d\\ude42\"}]}",
        "{\"assets\": [{\"path\": \"/raw\ttab\"}]}",
        "{\"assets\": [{\"path\": \"/a\x01\"}]}",
        "{\"assets\": [{\"path\": \"/bad\\x\"}]}",
        "{\"assets\": [{\"path\": \"/open]}",
        "{\"assets\": [{\"path\": \"/a\"}",
        "{\"assets\" [{\"path\": \"/a\"}]}",
        "{\"assets\": }",
        "{,}",
        "{\"a\": 1, \"b\": [1, {\"c\": \"]\"}], \"assets\": [{\"path\": \"/after\"}], \"d\": null}",
        "{\"assets\": [{\"path\": \"/n\", \"fileSize\": 01}]}",
        "{\"assets\": [{\"path\": \"/n\", \"fileSize\": 1e400}]}",
        "{\"assets\": [{\"path\": \"/n\"}], \"x\": [}",
    };
    // Around the parser's own bound on nesting, in an entry and in another member.
    for (int depth = 1018; depth <= 1026; ++depth) {
        documents.append("{\"assets\": [{\"path\": \"/deep\", \"x\": " + nested(depth) + "}]}");
        documents.append("{\"assets\": [" + nested(depth, "{\"path\": \"/deep\"}") + "]}");
        documents.append("{\"x\": " + nested(depth) + ", \"assets\": [{\"path\": \"/shallow\"}]}");
    }
    // Entries over several pieces, one of them broken in the last piece.
    QByteArray many = "{\"assets\": [";
    for (int i = 0; i < 3000; ++i)
        many += (i ? ",\n" : "") + QByteArray("{\"id\": \"") + QByteArray(700, 'i') + "\", \"path\": \"/many/" +
                QByteArray::number(i) + "\"}";
    documents.append(many + "]}");
    QByteArray broken = many;
    broken.append(", {\"path\": \"/many/broken\" 5}]}");
    documents.append(broken);

    for (const QByteArray& document : std::as_const(documents)) {
        SCOPED_TRACE(document.left(120).toStdString());
        const Verdict expected = qtVerdict(document);
        const Verdict read = readerVerdict(document);
        EXPECT_EQ(read.outcome, expected.outcome);
        EXPECT_EQ(read.paths, expected.paths);
        EXPECT_EQ(read.leftOut, expected.leftOut);
    }
}

// What the catalogue takes from an entry, and what a file from outside cannot make it take: sizes that no file has,
// more entries than the catalogue holds, an entry or another member larger than any this program writes.
TEST(CatalogueReader, TakesNoMoreThanTheCatalogueHolds) {
    const CatalogueReader::Result sizes = CatalogueReader::read(
        "{\"assets\": [{\"path\": \"/a\", \"id\": \"A\", \"lastModified\": \"2024-03-01T10:20:30Z\", \"fileSize\": 12},"
        "{\"path\": \"/b\", \"fileSize\": 1e300}, {\"path\": \"/c\", \"fileSize\": -5}, {\"path\": \"/d\", "
        "\"fileSize\": "
        "\"12\"}, {\"path\": \"/e\", \"fileSize\": 9007199254740992, \"lastModified\": \"not a date\"}]}",
        10);
    ASSERT_EQ(sizes.entries.size(), 5u);
    EXPECT_EQ(sizes.entries[0].id, "A");
    EXPECT_EQ(sizes.entries[0].lastModified, QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC));
    EXPECT_EQ(sizes.entries[0].fileSize, 12);
    EXPECT_EQ(sizes.entries[1].fileSize, -1);
    EXPECT_EQ(sizes.entries[2].fileSize, -1);
    EXPECT_EQ(sizes.entries[3].fileSize, -1);
    EXPECT_EQ(sizes.entries[4].fileSize, qint64(1) << 53);
    EXPECT_FALSE(sizes.entries[4].lastModified.isValid());

    const QByteArray five = "{\"assets\": [{\"path\": \"/1\"}, 7, {\"path\": \"/2\"}, {\"path\": \"/3\"}, {\"path\": "
                            "\"/4\"}, {\"path\": \"/5\"}]}";
    const Verdict firstThree = readerVerdict(five, 3);
    EXPECT_EQ(firstThree.outcome, CatalogueReader::Outcome::Catalogue);
    EXPECT_EQ(firstThree.paths, QStringList({"/1", "/2", "/3"}));
    EXPECT_EQ(firstThree.leftOut, 3);

    const QByteArray huge(CatalogueReader::maxPieceBytes, 'h');
    const Verdict hugeEntry =
        readerVerdict("{\"assets\": [{\"path\": \"/1\"}, {\"path\": \"/" + huge + "\"}, {\"path\": \"/2\"}]}");
    EXPECT_EQ(hugeEntry.outcome, CatalogueReader::Outcome::Catalogue);
    EXPECT_EQ(hugeEntry.paths, QStringList({"/1", "/2"}));
    EXPECT_EQ(hugeEntry.leftOut, 1);
    // Another value of any size is Qt's JSON as any other: it costs no memory of its own, and does not hide the
    // catalogue beside it.
    EXPECT_EQ(readerVerdict("{\"notes\": \"" + huge + "\", \"assets\": [{\"path\": \"/1\"}]}").paths,
              QStringList({"/1"}));
    EXPECT_EQ(readerVerdict("{\"assets\": \"" + huge + "\"}").outcome, CatalogueReader::Outcome::AssetsNotAList);
}

} // namespace
