#include "CatalogueHead.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace {

QList<AssetData> photographs(int count, const QString& folder = QStringLiteral("/photos")) {
    QList<AssetData> assets;
    for (int i = 0; i < count; ++i) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = QStringLiteral("%1/IMG_%2 \"quoted\" {braced}.jpg").arg(folder).arg(i);
        asset.lastModified = QDateTime(QDate(2026, 1, 31), QTime(8, 5, 9), Qt::UTC);
        asset.fileSize = 1000 + i;
        assets.append(asset);
    }
    return assets;
}

QStringList idsOf(const QList<AssetData>& assets) {
    QStringList ids;
    for (const AssetData& asset : assets)
        ids.append(asset.id);
    return ids;
}

// The head is what the whole file's first entries are, as the reader reads the whole file.
QList<AssetData> wholeRead(const QByteArray& bytes) {
    QList<AssetData> assets;
    for (const CatalogueReader::Entry& entry : CatalogueReader::read(bytes, 1000000).entries) {
        AssetData asset;
        asset.id = entry.id;
        asset.path = entry.path;
        assets.append(asset);
    }
    return assets;
}

} // namespace

// The program's own file gives its first photographs, as many as asked and as end within the bytes looked at, each
// as the whole read gives it; a file in any other form, or whose first bytes are no catalogue, gives none.
TEST(CatalogueHead, TheFirstPhotographsOfTheProgramsOwnFileAndNothingElse) {
    const QList<AssetData> catalogue = photographs(400);
    const QByteArray own = CatalogueWriter::databaseBytes(catalogue);
    ASSERT_GT(own.size(), CatalogueHead::headBytes) << "the file reaches past what is looked at";
    const QList<AssetData> whole = wholeRead(own);

    const QList<AssetData> first = CatalogueHead::fromBytes(own.left(CatalogueHead::headBytes), 64);
    ASSERT_EQ(first.size(), 64);
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first.at(i).id, whole.at(i).id);
        EXPECT_EQ(first.at(i).path, whole.at(i).path);
        EXPECT_EQ(first.at(i).lastModified, catalogue.at(i).lastModified);
        EXPECT_EQ(first.at(i).fileSize, catalogue.at(i).fileSize);
    }
    // Fewer whole entries than asked within the bytes: those that end there.
    const QList<AssetData> within = CatalogueHead::fromBytes(own.left(CatalogueHead::headBytes), 1000);
    ASSERT_GT(within.size(), 64);
    ASSERT_LT(within.size(), 400);
    EXPECT_EQ(idsOf(within), idsOf(catalogue.mid(0, within.size())));
    // Cut inside the first entry: no whole entry.
    EXPECT_TRUE(CatalogueHead::fromBytes(own.left(60), 64).isEmpty());

    QJsonArray entries;
    for (const AssetData& asset : catalogue.mid(0, 3))
        entries.append(QJsonObject{{"id", asset.id}, {"path", asset.path}});
    const QJsonObject document{{"assets", entries}, {"version", 1}};
    EXPECT_EQ(idsOf(CatalogueHead::fromBytes(QJsonDocument(document).toJson(), 64)), idsOf(catalogue.mid(0, 3)))
        << "Qt's indented form is the program's";
    EXPECT_TRUE(CatalogueHead::fromBytes(QJsonDocument(document).toJson(QJsonDocument::Compact), 64).isEmpty());
    EXPECT_TRUE(CatalogueHead::fromBytes(QByteArray(), 64).isEmpty());
    EXPECT_TRUE(CatalogueHead::fromBytes(own, 0).isEmpty());

    // An entry the reader refuses within the first bytes: no head at all (the whole file is no catalogue either).
    QByteArray broken = own;
    broken.replace(broken.indexOf("\"fileSize\": 1001"), 16, "\"fileSize\": 1x01");
    EXPECT_TRUE(CatalogueHead::fromBytes(broken.left(CatalogueHead::headBytes), 64).isEmpty());
}

// The head ends before the first photograph whose id the whole read may give another: one not written the
// catalogue's way, or one used twice (the whole read then keeps the first and repairs the second).
TEST(CatalogueHead, EndsBeforeAnIdTheWholeReadMayChange) {
    const struct {
        const char* what;
        std::function<void(QList<AssetData>&)> spoil;
        int expected;
    } cases[] = {
        {"all whole", [](QList<AssetData>&) {}, 6},
        {"capitals", [](QList<AssetData>& a) { a[3].id = a[3].id.toUpper(); }, 3},
        {"braces", [](QList<AssetData>& a) { a[2].id = "{" + a[2].id + "}"; }, 2},
        {"empty", [](QList<AssetData>& a) { a[0].id.clear(); }, 0},
        {"used twice", [](QList<AssetData>& a) { a[4].id = a[1].id; }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<AssetData> catalogue = photographs(6);
        c.spoil(catalogue);
        const QList<AssetData> first = CatalogueHead::fromBytes(CatalogueWriter::databaseBytes(catalogue), 64);
        EXPECT_EQ(idsOf(first), idsOf(catalogue.mid(0, c.expected)));
    }
}
