#include "PannableListView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// A list of 180 x 128 cells in one row, 400 px wide and shown, so that its scroll bar has a range.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qRegisterMetaType<QMouseEvent*>("QMouseEvent*");
        for (int i = 0; i < 40; ++i) {
            auto* item = new QStandardItem(QString::number(i));
            item->setSizeHint(QSize(180, 128));
            model.appendRow(item);
        }
        list.setModel(&model);
        list.setViewMode(QListView::IconMode);
        list.setFlow(QListView::LeftToRight);
        list.setWrapping(false);
        list.setMovement(QListView::Static);
        list.setSpacing(0);
        list.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.resize(400, 140);
        list.show();
        QApplication::processEvents();
        list.doItemsLayout();
        ASSERT_GT(bar()->maximum(), 3000);
    }

    QScrollBar* bar() { return list.horizontalScrollBar(); }

    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(pos), list.viewport()->mapToGlobal(QPointF(pos)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &event);
    }

    // A drag whose last move is `lastMove` px to the left, released at once, from a list scrolled to 2000.
    void dragAndRelease(int lastMove) {
        bar()->setValue(2000);
        send(QEvent::MouseButtonPress, {300, 60});
        send(QEvent::MouseMove, {280, 60});
        send(QEvent::MouseMove, {280 - lastMove, 60});
        send(QEvent::MouseButtonRelease, {280 - lastMove, 60});
    }

    // The steps of the glide, one per tick, until the timer stops (at most 100 ticks).
    QList<int> glideSteps() {
        QList<int> steps;
        for (int tick = 0; tick < 100 && list.isGliding(); ++tick) {
            const int before = bar()->value();
            list.applyInertia();
            if (list.isGliding())
                steps.append(before - bar()->value());
        }
        return steps;
    }

    QStandardItemModel model;
    PannableListView list;
};

} // namespace

TEST_F(ListFixture, GlideAfterALastMoveOf20Pixels) {
    dragAndRelease(20);
    EXPECT_EQ(bar()->value(), 2040); // the content followed the pointer: 20 + 20 px
    EXPECT_TRUE(list.isGliding());
    EXPECT_EQ(list.inertia().interval(), 16);
    EXPECT_DOUBLE_EQ(list.currentVelocity(), -20.0);

    const QList<int> steps = glideSteps();
    // Dragged to the left, the list glides on to the left: each tick moves the content by the decayed speed.
    const QList<int> expected = {18, 16, 14, 13, 11, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4,
                                 3,  3,  3,  2,  2,  2,  1, 1, 1, 1, 1, 1, 1, 0};
    QList<int> magnitudes;
    for (int step : steps)
        magnitudes.append(-step);
    EXPECT_EQ(magnitudes, expected);
    EXPECT_EQ(bar()->value(), 2040 + 158);
    EXPECT_FALSE(list.isGliding()); // stopped on the 30th tick
    EXPECT_DOUBLE_EQ(list.currentVelocity(), 0.0);
}

TEST_F(ListFixture, ShortLastMovesGlideAtMostOneTick) {
    dragAndRelease(1);
    EXPECT_EQ(glideSteps(), QList<int>({0})); // one tick with a step of 0, the timer stops on the second

    dragAndRelease(0);
    EXPECT_TRUE(list.isGliding());
    EXPECT_TRUE(glideSteps().isEmpty()); // stopped on its first tick
    EXPECT_FALSE(list.isGliding());
}

TEST_F(ListFixture, PressCatchesAGlidingList) {
    dragAndRelease(20);
    ASSERT_TRUE(list.isGliding());
    send(QEvent::MouseButtonPress, {100, 60});
    EXPECT_FALSE(list.isGliding());
    EXPECT_DOUBLE_EQ(list.currentVelocity(), 0.0);
}

TEST_F(ListFixture, ClickNeedsPressAndReleaseOnOneCellWithoutADrag) {
    QSignalSpy clicked(&list, &PannableListView::itemClicked);
    const int distance = QApplication::startDragDistance();
    bar()->setValue(0);

    // The same cell, moving exactly the drag distance: a click.
    send(QEvent::MouseButtonPress, {50, 60});
    send(QEvent::MouseMove, {50 + distance, 60});
    send(QEvent::MouseButtonRelease, {50 + distance, 60});
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QModelIndex>().row(), 0);

    // One pixel more is a drag: no click, and the list's selection is cleared.
    list.selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    bar()->setValue(0);
    send(QEvent::MouseButtonPress, {50, 60});
    send(QEvent::MouseMove, {50 + distance + 1, 60});
    EXPECT_TRUE(list.isDraggingNow());
    EXPECT_FALSE(list.selectionModel()->hasSelection());
    send(QEvent::MouseButtonRelease, {50 + distance + 1, 60});
    EXPECT_EQ(clicked.size(), 1);
    list.applyInertia();
    list.applyInertia();

    // Pressed on one cell, released on the next, well within the drag distance: no click.
    bar()->setValue(0);
    send(QEvent::MouseButtonPress, {178, 60});
    send(QEvent::MouseButtonRelease, {182, 60});
    EXPECT_EQ(clicked.size(), 1);

    // A press beyond the last cell finds none.
    bar()->setValue(bar()->maximum());
    list.resize(10000, 140);
    QApplication::processEvents();
    ASSERT_FALSE(list.indexAt({9000, 60}).isValid());
    send(QEvent::MouseButtonPress, {9000, 60});
    send(QEvent::MouseButtonRelease, {9000, 60});
    EXPECT_EQ(clicked.size(), 1);

    // Other buttons never click.
    send(QEvent::MouseButtonPress, {50, 60}, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {50, 60}, Qt::RightButton);
    EXPECT_EQ(clicked.size(), 1);
}

// A layout given back keeps every setting of the list, and lays out the rows there are the way it did.
TEST_F(ListFixture, ALayoutGivenBackKeepsTheListsSettings) {
    const QRect before = list.visualRect(model.index(7, 0));
    list.setUniformItemSizes(true);
    list.setLayoutMode(QListView::Batched);
    list.releaseLayout();
    QApplication::processEvents();
    list.doItemsLayout();
    EXPECT_EQ(list.viewMode(), QListView::IconMode);
    EXPECT_EQ(list.flow(), QListView::LeftToRight);
    EXPECT_FALSE(list.isWrapping());
    EXPECT_EQ(list.movement(), QListView::Static);
    EXPECT_EQ(list.spacing(), 0);
    EXPECT_TRUE(list.uniformItemSizes());
    EXPECT_EQ(list.layoutMode(), QListView::Batched);
    EXPECT_EQ(list.visualRect(model.index(7, 0)), before);
    EXPECT_GT(bar()->maximum(), 3000);
}
