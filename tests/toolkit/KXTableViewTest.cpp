#include "KXTableView.h"
#include "KXTableViewCell.h"
#include "KXTableViewDataSource.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Rows of given heights; counts what the table asks for.
struct FakeSource : KXTableViewDataSource {
    QList<double> heights;
    QList<int> nullRows;
    mutable int heightCalls = 0;
    int cellCalls = 0;
    int createdCells = 0;
    QList<KXTableViewCell*> handedOut;

    int numberOfRows(KXTableView*) const override { return int(heights.size()); }
    double heightForRow(KXTableView*, int row) const override {
        ++heightCalls;
        return heights.value(row);
    }
    KXTableViewCell* cellForRow(KXTableView* table, int row) override {
        ++cellCalls;
        if (nullRows.contains(row)) {
            return nullptr;
        }
        KXTableViewCell* cell = table->dequeueReusableCell("Cell");
        if (!cell) {
            cell = new KXTableViewCell("Cell");
            ++createdCells;
        }
        handedOut.append(cell);
        return cell;
    }
};

struct TableFixture : ::testing::Test {
    KXTableView table;
    FakeSource source;

    void SetUp() override {
        source.heights = QList<double>(50, 20.0); // 50 rows of 20 px
        table.setFrame(QRectF(0, 0, 200, 100));
        table.setDataSource(&source);
        table.layoutIfNeeded();
    }

    QList<int> visibleRows() const {
        QList<int> rows = table.visibleCells().keys();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    void press(QPoint p) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(p), table.backingWidget->mapToGlobal(QPointF(p)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        table.eventFilter(table.backingWidget, &event);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), table.backingWidget->mapToGlobal(QPointF(p)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        table.eventFilter(table.backingWidget, &release);
    }
};

} // namespace

TEST_F(TableFixture, CellsOnlyForVisibleRows) {
    EXPECT_EQ(table.contentSize(), QSizeF(200, 1000));
    EXPECT_EQ(visibleRows(), QList<int>({0, 1, 2, 3, 4})); // row 5 starts exactly at the bottom edge
    EXPECT_EQ(source.createdCells, 5);
    for (KXTableViewCell* cell : table.visibleCells()) {
        EXPECT_EQ(cell->superview, table.cellContainer());
        EXPECT_EQ(cell->frame, QRectF(0, cell->row * 20.0, 200, 20));
        EXPECT_FALSE(cell->backingWidget->isHidden());
    }
    // The container is as large as the content, so no cell lies outside it.
    EXPECT_EQ(table.cellContainer()->frame, QRectF(0, 0, 200, 1000));

    table.setContentOffset(QPointF(0, 20)); // row 0's bottom meets the top: it leaves
    EXPECT_EQ(visibleRows(), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(source.createdCells, 5); // row 5 got row 0's cell
    EXPECT_EQ(table.pooledCellCount("Cell"), 0);

    table.setContentOffset(QPointF(0, 10)); // half rows at both ends
    EXPECT_EQ(visibleRows(), QList<int>({0, 1, 2, 3, 4, 5}));
}

TEST_F(TableFixture, RecycledCellsComeBackFirstInFirstOut) {
    const QList<KXTableViewCell*> first = table.visibleCells().values();
    table.setContentOffset(QPointF(0, 500)); // all five scroll out, five come in from the pool
    EXPECT_EQ(source.createdCells, 5);
    for (KXTableViewCell* cell : first) {
        EXPECT_GE(cell->row, 25);
    }

    table.reloadData(); // every visible cell pooled in one go, in the table's order
    EXPECT_TRUE(table.visibleCells().isEmpty());
    EXPECT_EQ(table.pooledCellCount("Cell"), 5);
    for (KXTableViewCell* cell : first) {
        EXPECT_EQ(cell->row, -1);
        EXPECT_EQ(cell->superview, nullptr);
        EXPECT_TRUE(cell->backingWidget->isHidden());
    }
    KXTableViewCell* x = table.dequeueReusableCell("Cell");
    KXTableViewCell* y = table.dequeueReusableCell("Cell");
    ASSERT_TRUE(x && y);
    table.cellContainer()->addSubview(x); // hand them back to the tree so the table deletes them
    table.cellContainer()->addSubview(y);
    EXPECT_EQ(table.pooledCellCount("Cell"), 3);
}

TEST_F(TableFixture, PoolOrderIsRecyclingOrder) {
    // Scroll down by one row at a time: rows 0 then 1 leave, in that order, and are reused in that order.
    KXTableViewCell* row0 = table.visibleCells().value(0);
    KXTableViewCell* row1 = table.visibleCells().value(1);
    source.nullRows = {5, 6}; // keep the recycled cells in the pool
    table.setContentOffset(QPointF(0, 20));
    table.setContentOffset(QPointF(0, 40));
    ASSERT_EQ(table.pooledCellCount("Cell"), 2);
    EXPECT_EQ(table.dequeueReusableCell("Cell"), row0);
    EXPECT_EQ(table.dequeueReusableCell("Cell"), row1);
    table.cellContainer()->addSubview(row0);
    table.cellContainer()->addSubview(row1);
}

TEST_F(TableFixture, ReloadDefersWorkToTheLayoutPass) {
    source.heightCalls = 0;
    source.cellCalls = 0;
    table.reloadData();
    table.setContentOffset(QPointF(0, 200));
    EXPECT_EQ(source.heightCalls, 0);
    EXPECT_EQ(source.cellCalls, 0);
    QCoreApplication::processEvents(); // the posted layout runs
    EXPECT_EQ(source.heightCalls, 50);
    EXPECT_EQ(visibleRows(), QList<int>({10, 11, 12, 13, 14}));

    source.heightCalls = 0;
    table.setFrame(QRectF(0, 0, 200, 150)); // height alone: no measuring, more cells
    EXPECT_EQ(source.heightCalls, 0);
    EXPECT_EQ(visibleRows().size(), 8);
    table.setFrame(QRectF(0, 0, 250, 150)); // width: every row measured again
    EXPECT_EQ(source.heightCalls, 50);
    EXPECT_EQ(table.contentSize(), QSizeF(250, 1000));
}

TEST_F(TableFixture, ClicksUseRowGeometry) {
    QSignalSpy spy(&table, &KXTableView::cellClicked);
    source.nullRows = {7};
    table.setContentOffset(QPointF(0, 100)); // rows 5 to 9, row 7 without a cell
    EXPECT_FALSE(table.visibleCells().contains(7));
    struct Case {
        int y;
        int row;
    };
    // Shared edges report the upper row: y 0 is the edge of rows 4 and 5, y 20 that of rows 5 and 6.
    const Case cases[] = {{50, 7}, {20, 5}, {0, 4}, {99, 9}};
    for (const Case& c : cases) {
        spy.clear();
        press({10, c.y});
        ASSERT_EQ(spy.count(), 1) << c.y;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.row);
    }
}

TEST(KXTableView, EmptyAndSourceless) {
    KXTableView table;
    table.setFrame(QRectF(0, 0, 200, 100));
    table.reloadData(); // no source: nothing
    table.layoutIfNeeded();
    EXPECT_EQ(table.cellContainer()->superview, &table);

    FakeSource source;
    table.setDataSource(&source);
    table.layoutIfNeeded();
    EXPECT_EQ(table.contentSize(), QSizeF(200, 0));
    EXPECT_TRUE(table.visibleCells().isEmpty());
    QSignalSpy spy(&table, &KXTableView::cellClicked);
    QTest::mouseClick(table.backingWidget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(spy.count(), 0);
}
