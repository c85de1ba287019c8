#include "ThumbnailModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

ThumbnailData record(const QString& id, ThumbnailStatus status = ThumbnailStatus::Loading) {
    ThumbnailData data;
    data.assetId = id;
    data.path = "/photos/" + id + ".png";
    data.fileName = id + ".png";
    data.status = qint32(status);
    return data;
}

QPixmap pixmap(int width) {
    QPixmap result(width, 10);
    result.fill(Qt::red);
    return result;
}

ThumbnailData rowData(const ThumbnailModel& model, int row) {
    return model.data(model.index(row, 0), ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
}

// Every standard signal of a model, recorded in order.
struct ModelSpies {
    explicit ModelSpies(ThumbnailModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , reset(&model, &QAbstractItemModel::modelReset)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , layout(&model, &QAbstractItemModel::layoutChanged) {}
    int total() const { return int(inserted.size() + removed.size() + reset.size() + changed.size() + layout.size()); }
    QSignalSpy inserted, removed, reset, changed, layout;
};

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override { model.addThumbnails({record("a"), record("b"), record("c")}); }
    ThumbnailModel model;
    // Qt's own consistency checks of the model run on every change.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST(ThumbnailRecord, FreshRecordAndEmptyModel) {
    const ThumbnailData fresh;
    EXPECT_TRUE(fresh.assetId.isEmpty() && fresh.path.isEmpty() && fresh.fileName.isEmpty());
    EXPECT_EQ(fresh.status, qint32(ThumbnailStatus::None));
    EXPECT_TRUE(fresh.thumbnail.isNull());
    EXPECT_STREQ(QMetaType::fromType<ThumbnailData>().name(), "ThumbnailData");

    ThumbnailModel model;
    ModelSpies spies(model);
    model.addThumbnails({});
    model.clear();
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.currentIndex().isValid());
    EXPECT_EQ(model.currentIndex().row(), -1);
}

TEST_F(Thumbnails, RolesAndBounds) {
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0); // flat
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "b.png");
    EXPECT_EQ(rowData(model, 2).path, "/photos/c.png");
    EXPECT_EQ(ThumbnailModel::ThumbnailDataRole, 256);
    EXPECT_EQ(ThumbnailModel::IsCurrentRole, 257);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), 258).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QStringList ids = model.getAllAssetIds();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a", "b", "c"}));

    const QModelIndex stale = model.index(2, 0); // beyond the last row once a row has gone
    model.removeThumbnail("b");
    EXPECT_FALSE(model.data(stale, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(stale, ThumbnailModel::ThumbnailDataRole).isValid());
}

TEST_F(Thumbnails, AddingTwoRowsToThreeAnnouncesRowsThreeToFour) {
    ModelSpies spies(model);
    model.addThumbnails({record("d"), record("e")});
    ASSERT_EQ(spies.inserted.size(), 1);
    EXPECT_FALSE(spies.inserted.at(0).at(0).toModelIndex().isValid());
    EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(spies.inserted.at(0).at(2).toInt(), 4);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(rowData(model, 4).assetId, "e");
}

TEST_F(Thumbnails, ThumbnailResultsUpdateTheRightRow) {
    ModelSpies spies(model);
    model.onThumbnailReady("unknown", pixmap(5));
    model.onThumbnailFailed("unknown");
    EXPECT_EQ(spies.total(), 0);

    model.onThumbnailFailed("b");
    model.onThumbnailReady("b", pixmap(7)); // a failed row keeps its status but holds the pixmap
    model.onThumbnailReady("c", pixmap(9));
    EXPECT_EQ(rowData(model, 1).status, qint32(ThumbnailStatus::Failed));
    EXPECT_EQ(rowData(model, 1).thumbnail.width(), 7);
    EXPECT_EQ(rowData(model, 2).status, qint32(ThumbnailStatus::Ready));
    ASSERT_EQ(spies.changed.size(), 3);
    for (const QList<QVariant>& call : spies.changed) {
        EXPECT_EQ(call.at(0).toModelIndex(), call.at(1).toModelIndex());
        EXPECT_TRUE(call.at(2).value<QList<int>>().isEmpty());
    }
    EXPECT_EQ(spies.changed.at(2).at(0).toModelIndex().row(), 2);

    // Rows after a removed one move up; their results still find them.
    model.removeThumbnail("a");
    model.removeThumbnail("a");
    EXPECT_EQ(spies.removed.size(), 1);
    model.onThumbnailReady("c", pixmap(11));
    EXPECT_EQ(spies.changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(rowData(model, 1).thumbnail.width(), 11);
    EXPECT_EQ(rowData(model, 0).assetId, "b");
}

TEST_F(Thumbnails, SwitchingTheCurrentRowRepaintsOldAndNew) {
    model.addThumbnails({record("d"), record("e"), record("f")});
    model.setCurrentIndex(model.index(2, 0));
    ModelSpies spies(model);
    model.setCurrentIndex(model.index(2, 0)); // already current
    EXPECT_EQ(spies.total(), 0);

    model.setCurrentIndex(model.index(5, 0));
    ASSERT_EQ(spies.changed.size(), 2);
    EXPECT_EQ(spies.changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(spies.changed.at(1).at(0).toModelIndex().row(), 5);
    for (const QList<QVariant>& call : spies.changed)
        EXPECT_EQ(call.at(2).value<QList<int>>(), QList<int>{ThumbnailModel::IsCurrentRole});

    int current = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        current += model.data(model.index(row, 0), ThumbnailModel::IsCurrentRole).toBool() ? 1 : 0;
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(model.data(model.index(5, 0), ThumbnailModel::IsCurrentRole).toBool());

    spies.changed.clear();
    model.setCurrentIndex(QModelIndex());
    ASSERT_EQ(spies.changed.size(), 1);
    EXPECT_EQ(spies.changed.at(0).at(0).toModelIndex().row(), 5);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_FALSE(model.data(model.index(row, 0), ThumbnailModel::IsCurrentRole).toBool());
}

// The current row designates a file, not a position: it follows its row when an earlier row goes, and is no
// longer current anywhere once its own row goes or the model is cleared.
TEST_F(Thumbnails, CurrentRowFollowsItsFile) {
    model.setCurrentIndex(model.index(2, 0)); // "c"
    model.removeThumbnail("a");
    EXPECT_EQ(model.currentIndex().row(), 1);
    EXPECT_EQ(model.currentIndex().data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>().assetId, "c");
    EXPECT_TRUE(model.data(model.index(1, 0), ThumbnailModel::IsCurrentRole).toBool());
    EXPECT_FALSE(model.data(model.index(0, 0), ThumbnailModel::IsCurrentRole).toBool());

    model.addThumbnails({record("d")});
    EXPECT_EQ(model.currentIndex().row(), 1);

    model.removeThumbnail("c");
    EXPECT_FALSE(model.currentIndex().isValid());
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_FALSE(model.data(model.index(row, 0), ThumbnailModel::IsCurrentRole).toBool());

    model.setCurrentIndex(model.index(0, 0));
    ModelSpies spies(model);
    model.clear();
    EXPECT_EQ(spies.reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.currentIndex().isValid());
    model.addThumbnails({record("x")});
    EXPECT_FALSE(model.data(model.index(0, 0), ThumbnailModel::IsCurrentRole).toBool());
}

} // namespace

// Many rows removed at once: each run of neighbouring rows is one removal, from the last run to the first; unknown
// and repeated ids change nothing; the rows that stay keep their order, their current row and their updates.
TEST(ThumbnailRows, RemovingManyAnnouncesEachRunOfRowsOnce) {
    const struct {
        const char* what;
        QList<QString> ids;
        QList<QPair<int, int>> removals; // first and last row of each, in the order announced
        QString left;
    } cases[] = {
        {"scattered", {"b", "c", "d", "h", "j"}, {{9, 9}, {7, 7}, {1, 3}}, "aefgi"},
        {"in any order, repeated", {"j", "a", "j", "b"}, {{9, 9}, {0, 1}}, "cdefghi"},
        {"all", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {{0, 9}}, ""},
        {"none known", {"x", "y"}, {}, "abcdefghij"},
        {"none", {}, {}, "abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThumbnailModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        QList<ThumbnailData> rows;
        for (const char letter : QByteArray("abcdefghij"))
            rows.append(record(QString(QLatin1Char(letter))));
        model.addThumbnails(rows);
        model.setCurrentIndex(model.index(4, 0)); // e
        ModelSpies spies(model);
        QList<QPair<int, int>> announced;
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             announced.append({first, last});
                         });

        model.removeThumbnails(c.ids);
        EXPECT_EQ(announced, c.removals);
        EXPECT_EQ(spies.removed.size(), c.removals.size());
        EXPECT_EQ(spies.reset.size(), 0);
        QString left;
        for (int row = 0; row < model.rowCount(); ++row)
            left += rowData(model, row).assetId;
        EXPECT_EQ(left, c.left);
        if (left.contains('e')) {
            EXPECT_EQ(rowData(model, model.currentIndex().row()).assetId, "e");
        }

        // Results after the removal reach the rows now holding their assets.
        if (left.size() > 1) {
            const QString last = left.right(1);
            model.onThumbnailReady(last, pixmap(7));
            EXPECT_EQ(rowData(model, model.rowCount() - 1).thumbnail.width(), 7);
            EXPECT_EQ(rowData(model, model.rowCount() - 1).status, qint32(ThumbnailStatus::Ready));
        }
    }
}

// Rows removed in many scattered runs (files missing at start-up, the failures of a drop) are announced as one change
// of the layout, not run by run (a list view lays out every cell again after each removal it is told of): the rows
// left keep their order, and the current row and every other index kept by a view follow their rows; the index of a
// removed row becomes invalid.
TEST(ThumbnailRows, ManyScatteredRunsAreOneChangeOfTheLayout) {
    ThumbnailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QList<ThumbnailData> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(record(QString::number(i)));
    model.addThumbnails(rows);
    model.setCurrentIndex(model.index(21, 0));
    const QPersistentModelIndex kept(model.index(31, 0));
    const QPersistentModelIndex removed(model.index(10, 0));
    ModelSpies spies(model);
    QSignalSpy layoutChanges(&model, &QAbstractItemModel::layoutChanged);
    QList<QString> ids;
    for (int i = 0; i < 40; i += 5)
        ids.append(QString::number(i)); // eight runs of one row
    model.removeThumbnails(ids);
    EXPECT_EQ(layoutChanges.size(), 1);
    EXPECT_EQ(spies.removed.size(), 0);
    EXPECT_EQ(spies.reset.size(), 0);
    ASSERT_EQ(model.rowCount(), 32);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_NE(rowData(model, row).assetId.toInt() % 5, 0) << row;
    EXPECT_EQ(rowData(model, model.currentIndex().row()).assetId, "21");
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(rowData(model, kept.row()).assetId, "31");
    EXPECT_FALSE(removed.isValid());
    EXPECT_FALSE(model.contains("10"));
    EXPECT_TRUE(model.contains("11"));
    model.onThumbnailReady("39", pixmap(7));
    EXPECT_EQ(rowData(model, model.rowCount() - 1).thumbnail.width(), 7);
}

namespace {

// A strip of thousands keeps decoded only the thumbnails of the rows on view, their margins and a few more: however
// many arrive. A row scrolled away lets its pixmap go and shows as loading; scrolled in again, it is asked for and
// gets its thumbnail back.
TEST(ThumbnailMemory, ThousandsOfRowsKeepABoundedNumberOfPixmaps) {
    constexpr int kRows = 5000;
    ThumbnailModel model;
    QList<ThumbnailData> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(record(QString::number(i)));
    model.addThumbnails(rows);

    // Ten rows on view: they and their margins are asked for, those on view first.
    const QList<QString> wanted = model.setRowsOnView(0, 9);
    ASSERT_GE(wanted.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(wanted.at(i), QString::number(i));
    EXPECT_FALSE(wanted.contains(QString::number(100)));

    // Every thumbnail arrives (an addition makes them all).
    for (int i = 0; i < kRows; ++i)
        model.onThumbnailReady(QString::number(i), pixmap(8 + i % 5));
    const int bound = 10 + 2 * std::max(10, ThumbnailModel::minimumMargin) + ThumbnailModel::keptBeyondView;
    EXPECT_LE(model.decodedCount(), bound);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(rowData(model, i).thumbnail.isNull()) << i;
        EXPECT_EQ(rowData(model, i).status, qint32(ThumbnailStatus::Ready));
    }
    // A row far away has let its pixmap go, and shows as loading.
    EXPECT_TRUE(rowData(model, 4000).thumbnail.isNull());
    EXPECT_EQ(rowData(model, 4000).status, qint32(ThumbnailStatus::Loading));

    // Scrolled there: asked for, and shown once it is back; the rows left behind stay within the bound.
    const QList<QString> scrolledIn = model.setRowsOnView(4000, 4009);
    ASSERT_FALSE(scrolledIn.isEmpty());
    EXPECT_EQ(scrolledIn.first(), QString::number(4000));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const QString& id : scrolledIn)
        model.onThumbnailReady(id, pixmap(12));
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(rowData(model, 4000).thumbnail.width(), 12);
    EXPECT_EQ(rowData(model, 4000).status, qint32(ThumbnailStatus::Ready));
    EXPECT_LE(model.decodedCount(), bound);
    EXPECT_TRUE(model.setRowsOnView(4000, 4009).isEmpty()); // nothing more to ask for

    // A thumbnail that cannot be had is not asked for again; the row shows as failed.
    model.onThumbnailFailed(QString::number(3000));
    EXPECT_FALSE(model.setRowsOnView(2995, 3004).contains(QString::number(3000)));
    EXPECT_EQ(rowData(model, 3000).status, qint32(ThumbnailStatus::Failed));
}

} // namespace
