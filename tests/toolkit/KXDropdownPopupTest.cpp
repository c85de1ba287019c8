/*
 * Drives a drop-down and its popup, largely through window events: opening, placement, scrolling,
 * picking, stepping through branches, tooltips, hover and the ways it closes. The fixture shows a
 * window with one drop-down, whose popup() is null while nothing is open, and that is how the
 * tests tell open from closed. An open popup holds a stack of levels, the last one being shown,
 * and each level has its own table of rows. Layout and deletion are deferred, so tests call
 * settle() before they read cells or check that a closed popup is gone.
 */
#include "DisplayItem.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXDropdownItemCell.h"
#include "KXDropdownListView.h"
#include "KXDropdownPopupView.h"
#include "KXDropdownTooltipView.h"
#include "KXLabel.h"
#include "KXScrollIndicator.h"
#include "KXStyle.h"
#include "KXTableView.h"
#include "ToolkitTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Posted layouts, then the popups scheduled for deletion.
void settle() {
    // Deferred deletions have to be asked for by type, because ordinary event processing outside a
    // nested loop leaves them queued. Without the second call a closed popup would still exist
    // when a QPointer to it is checked.
    runPendingLayouts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Row i gets the text "Row i" and the data i. The nodes are on the heap; the tests hand them to
// setItems() and do not delete them.
QList<KXDropdownItem*> rows(int count, const QString& prefix = "Row") {
    QList<KXDropdownItem*> items;
    for (int i = 0; i < count; ++i) {
        items.append(new KXDropdownItem(QStringLiteral("%1 %2").arg(prefix).arg(i), i, QIcon()));
    }
    return items;
}

// A shown window with a drop-down at (20, 20), 250 x 32, and room around it.
struct PopupFixture : ::testing::Test {
    QWidget window;
    KXDropdown* dropdown = new KXDropdown;

    void SetUp() override {
        window.setGeometry(100, 100, 600, 500);
        dropdown->addToQWidget(&window);
        dropdown->setFrame(QRectF(20, 20, 250, 32));
        window.show();
        // Clicks are sent to the native window, so it has to be on screen first. A fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Asks Qt for the open popup and not the drop-down, because one test deletes the drop-down and
    // leaves the pointer null.
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        settle();
    }

    // Clicks go through the window, so that Qt's own popup handling takes part.
    void clickWindow(QPoint local) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, local); }
    // The field covers x 20 to 270 and y 20 to 52, so this point is 20 px in from its left edge
    // and halfway down.
    void clickField() { clickWindow(QPoint(40, 36)); }

    // Places the window so that the field's top lands on a global y (the platform may shift a window).
    void moveFieldTo(int y) {
        // Each round measures where the field really is and moves the window by the difference, so
        // an adjustment by the platform is made up for in the next round. After three rounds it
        // gives up silently, so callers must check or read back the position.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int shift = y - dropdown->backingWidget->mapToGlobal(QPoint(0, 0)).y();
            if (shift == 0) {
                return;
            }
            window.move(window.x(), window.y() + shift);
            QTest::qWait(10);
        }
    }

    KXDropdownPopupView* popup() const { return dropdown->popup(); }
    // Needs an open popup, since popup() is dereferenced unchecked.
    KXDropdownListView* level() const { return popup()->levels().last(); }

    // Clicks the middle of a row of the level on top. Offsets count from the start of the content,
    // so the scroll offset is taken off: row 2 of an unscrolled list of 36 px rows is hit at 72 +
    // 18 = 90. The row must be in view, and the popup may be gone or show another level
    // afterwards.
    void clickRow(int row) {
        const KXTableView* table = level()->tableView();
        const double y = table->rowOffsets()[row] + table->rowHeights()[row] / 2 - table->contentOffset().y();
        QTest::mouseClick(popup()->backingWidget->windowHandle(), Qt::LeftButton, {}, QPoint(30, int(y)));
        settle();
    }
};

} // namespace

TEST_F(PopupFixture, OpensBelowScrollsAndClosesOnOutsidePress) {
    dropdown->setItems(rows(20));
    clickField();
    ASSERT_NE(popup(), nullptr);
    settle();
    // 20 rows of 36 px capped at 300; the first row shares the field's last pixel row.
    const QRectF frame = popup()->frame;
    const QPoint field = dropdown->backingWidget->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(frame, QRectF(field.x(), field.y() + 31, 250, 300));
    EXPECT_TRUE(popup()->backingWidget->isVisible());
    EXPECT_EQ(level()->tableView()->contentSize().height(), 720);
    // At offset 0 there is nothing above to scroll to, so only the bottom strip shows. At the far
    // end it is the other way round.
    EXPECT_TRUE(popup()->topIndicator()->backingWidget->isHidden());
    EXPECT_FALSE(popup()->bottomIndicator()->backingWidget->isHidden());

    // Cells only for the rows in view: 300 / 36 -> rows 0 to 8.
    EXPECT_EQ(level()->tableView()->visibleCells().size(), 9);

    // Resting on the bottom strip scrolls 5 px every 30 ms.
    QSignalSpy scrolled(level()->tableView(), &KXScrollView::contentOffsetChanged);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(popup()->bottomIndicator()->backingWidget, &enter);
    // wait() returns at the first offset change, so exactly one step of 5 px has been made when
    // the offset is compared.
    ASSERT_TRUE(scrolled.wait(2000));
    EXPECT_DOUBLE_EQ(level()->tableView()->contentOffset().y(), 5);
    QEvent leave(QEvent::Leave);
    // Stops the automatic scrolling before the test sets an offset of its own.
    QCoreApplication::sendEvent(popup()->bottomIndicator()->backingWidget, &leave);
    level()->tableView()->setContentOffset(QPointF(0, 10000));
    settle();
    // The request for 10000 is cut to the furthest offset, 720 of content less 300 of view.
    EXPECT_DOUBLE_EQ(level()->tableView()->contentOffset().y(), 420);
    EXPECT_FALSE(popup()->topIndicator()->backingWidget->isHidden());
    EXPECT_TRUE(popup()->bottomIndicator()->backingWidget->isHidden());

    // A press elsewhere in the window closes it; the next click on the field opens a new one.
    QPointer<KXDropdownPopupView> first = popup();
    clickWindow(QPoint(500, 450));
    // The drop-down forgets the popup at once, while the object itself lives until settle()
    // delivers the deferred deletion.
    EXPECT_EQ(popup(), nullptr);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    clickField();
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->backingWidget->isVisible());
}

TEST_F(PopupFixture, ClickOnTheFieldTogglesThePopup) {
    dropdown->setItems(rows(3));
    // Several rounds show that suppressing the reopening affects only the click that closed the
    // popup, and does not swallow the next one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        clickField();
        ASSERT_NE(popup(), nullptr);
        EXPECT_TRUE(popup()->backingWidget->isVisible());
        clickField(); // Qt dismisses the popup on this press; it must not reopen at once
        settle();
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(PopupFixture, PickingALeafSelectsItOnce) {
    dropdown->setItems(rows(5));
    // The spy covers both picks, so a count that stays at 1 shows that choosing the current item
    // again is silent.
    QSignalSpy spy(dropdown, &KXDropdown::itemSelected);
    clickField();
    settle();
    clickRow(2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(dropdown->selectedItem()->text(), "Row 2");
    EXPECT_EQ(popup(), nullptr);

    clickField();
    settle();
    clickRow(2); // the current item again: closed without a signal
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(PopupFixture, BranchesPushAndPopLevels) {
    auto* disabled = new KXDropdownItem("Off", 9, QIcon());
    disabled->enabled = false;
    auto* group = new KXDropdownItem("Printers", QVariant(), QIcon());
    group->children = rows(2, "Printer");
    auto* sep = new KXDropdownItem;
    sep->type = KXDropdownItem::Separator;
    dropdown->setItems({new KXDropdownItem("sRGB", 1, QIcon()), sep, disabled, group});
    QSignalSpy spy(dropdown, &KXDropdown::itemSelected);
    clickField();
    settle();
    EXPECT_EQ(popup()->frame.height(), 36 + 3 + 36 + 36);

    clickRow(1); // separator: nothing
    clickRow(2); // disabled: nothing
    // A click on a separator or a disabled row must neither close the popup nor push a level.
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->levels().size(), 1);

    clickRow(3);
    ASSERT_EQ(popup()->levels().size(), 2);
    // A pushed level starts with a back row that carries the branch's text. With the two printers
    // that makes three rows, 108 px.
    const DisplayItem* back = level()->displayItems().first();
    EXPECT_EQ(back->type, DisplayItem::Back);
    EXPECT_EQ(back->text, "Printers");
    EXPECT_EQ(popup()->frame.height(), 3 * 36);
    EXPECT_FALSE(level()->tableView()->visibleCells().isEmpty()); // the pushed level shows its rows
    for (KXTableViewCell* cell : level()->tableView()->visibleCells()) {
        // A cell can be listed as visible and still be hidden or covered; a non-empty visible
        // region shows that it can really be seen.
        EXPECT_FALSE(cell->backingWidget->visibleRegion().isEmpty());
    }

    clickRow(0); // back
    EXPECT_EQ(popup()->levels().size(), 1);
    EXPECT_EQ(popup()->frame.height(), 36 + 3 + 36 + 36);

    clickRow(3);
    // Row 0 is the back row, so row 2 is the second child, "Printer 1".
    clickRow(2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(dropdown->selectedItem()->text(), "Printer 1");
}

TEST_F(PopupFixture, OpensAboveWhenOnlyThatFits) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    dropdown->setItems(rows(5)); // 180 high
    struct Case {
        int fieldTop; // global y of the field
        bool above;
    };
    const Case cases[] = {
        {available.bottom() - 100, true},       // 180 does not fit below, fits above
        {available.top() + 50, false},          // fits below
        {available.bottom() - 31 - 180, false}, // exactly fits below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldTop);
        moveFieldTo(c.fieldTop);
        const QPoint field = dropdown->backingWidget->mapToGlobal(QPoint(0, 0));
        // The expected side is worked out for this exact position, and moveFieldTo() does not
        // promise to reach it.
        ASSERT_EQ(field.y(), c.fieldTop);
        dropdown->openPopup();
        ASSERT_NE(popup(), nullptr);
        // Above, the popup ends right where the field starts, 180 px up. Below, it starts 31 px
        // down and so overlaps the field by one pixel. In the third case it begins at bottom() -
        // 180 and just fits.
        EXPECT_EQ(popup()->frame.y(), c.above ? field.y() - 180 : field.y() + 31);
        popup()->closePopup();
        settle();
    }

    dropdown->setItems(rows(200)); // 300 high but the popup may be 2000: neither side, so below
    // 200 rows of 36 px make 7200, so the raised limit and not the content bounds the height.
    dropdown->setPopupMaxHeight(2000);
    moveFieldTo(available.center().y());
    dropdown->openPopup();
    const QPoint field = dropdown->backingWidget->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popup()->frame.y(), field.y() + 31);
}

TEST_F(PopupFixture, DisablingReplacingOrDestroyingClosesThePopup) {
    dropdown->setItems(rows(3));
    clickField();
    // A QPointer turns null when the popup object is destroyed, which tells "closed" apart from
    // "deleted".
    QPointer<KXDropdownPopupView> open = popup();
    dropdown->setEnabled(false);
    EXPECT_EQ(popup(), nullptr);
    settle();
    EXPECT_TRUE(open.isNull());
    clickField(); // disabled: nothing opens
    EXPECT_EQ(popup(), nullptr);

    dropdown->setEnabled(true);
    clickField();
    open = popup();
    dropdown->setItems(rows(4, "New")); // the open popup showed the old tree
    EXPECT_EQ(popup(), nullptr);
    // The object may still be used here, as it is deleted only in settle(). What counts is that
    // its window is hidden at once.
    EXPECT_FALSE(open->backingWidget->isVisible());
    settle();
    EXPECT_TRUE(open.isNull());

    clickField();
    open = popup();
    ASSERT_FALSE(open.isNull());
    delete dropdown;
    // popup() would go through the deleted drop-down, so from here on only the QPointer and Qt's
    // own popup state are consulted.
    dropdown = nullptr;
    settle();
    EXPECT_TRUE(open.isNull());
    // No filter is left behind: presses anywhere go on as usual.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(PopupFixture, TooltipForCutRowsAfter400ms) {
    QString longText = "A profile with a very long description";
    // Pads the text to at least 550 px, far more than the 250 px popup can show, whatever font the
    // platform supplies.
    while (QFontMetrics(KXStyle::defaultStyle()->fonts[7]).horizontalAdvance(longText) < 550) {
        longText += " and more";
    }
    dropdown->setItems({new KXDropdownItem("Short", 1, QIcon()), new KXDropdownItem(longText, 2, QIcon())});
    dropdown->setContentMode(KXDropdown::Truncate);
    dropdown->setTooltipsEnabled(true);
    clickField();
    settle();
    auto cellAt = [this](int row) {
        // value() returns null for a missing index, which the assertion below catches. The index
        // equals the row number only while the list is unscrolled.
        return static_cast<KXDropdownItemCell*>(level()->tableView()->visibleCells().value(row));
    };
    ASSERT_TRUE(cellAt(0) && cellAt(1));
    EXPECT_EQ(level()->tableView()->rowHeights()[1], 36); // cut, not wrapped

    QSignalSpy shown(cellAt(1), &KXDropdownItemCell::showTooltipRequested);
    QSignalSpy fitting(cellAt(0), &KXDropdownItemCell::showTooltipRequested);
    QElapsedTimer clock;
    clock.start();
    // The short row is the counter-check: it is hovered as well but fits, so it must never ask for
    // a tooltip.
    cellAt(0)->handleHover(true);
    cellAt(1)->handleHover(true);
    EXPECT_TRUE(cellAt(1)->isHovered());
    EXPECT_TRUE(cellAt(1)->isTooltipPending());
    ASSERT_TRUE(shown.wait(2000));
    // Five percent of 400 is 20, which gives 380; the bound leaves 5 ms more.
    EXPECT_GE(clock.elapsed(), 375); // 400 ms, less the 5 % a coarse timer may fire early
    EXPECT_EQ(shown.at(0).at(0).toString(), longText);
    EXPECT_EQ(fitting.count(), 0);

    QWidget* bubble = popup()->tooltipView()->backingWidget;
    EXPECT_TRUE(bubble->isVisible());
    // The signal's second argument is a position, and the bubble sits 10 px right of it and below
    // it.
    EXPECT_EQ(bubble->pos(), shown.at(0).at(1).toPoint() + QPoint(10, 10));
    EXPECT_EQ(bubble->width(), 352); // the text wraps at the bubble's maximum width

    QSignalSpy hidden(cellAt(1), &KXDropdownItemCell::hideTooltipRequested);
    cellAt(1)->handleHover(false);
    EXPECT_EQ(hidden.count(), 1);
    // Checked without settle(), so hiding has to happen directly in response to the signal.
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(PopupFixture, PointerHighlightsTheRowUnderIt) {
    dropdown->setItems(rows(5));
    clickField();
    settle();
    QWindow* popupWindow = popup()->backingWidget->windowHandle();
    auto cellAt = [this](int row) {
        return static_cast<KXDropdownItemCell*>(level()->tableView()->visibleCells().value(row));
    };
    // 18 is half a row, so 18 + 36 = 54 is the middle of row 1, and 18 + 3 * 36 = 126 below is the
    // middle of row 3.
    QTest::mouseMove(popupWindow, QPoint(30, 18 + 36));
    settle();
    EXPECT_FALSE(cellAt(0)->isHovered());
    EXPECT_TRUE(cellAt(1)->isHovered());
    QTest::mouseMove(popupWindow, QPoint(30, 18 + 3 * 36));
    settle();
    EXPECT_FALSE(cellAt(1)->isHovered());
    EXPECT_TRUE(cellAt(3)->isHovered());
    QTest::mouseMove(popupWindow, QPoint(30, 400)); // off the list
    settle();
    EXPECT_FALSE(cellAt(3)->isHovered());

    // With a button held (a drag over the list) no row lights up.
    popup()->levels().first()->displayItems()[0]->enabled = false; // a press there picks nothing
    QTest::mousePress(popupWindow, Qt::LeftButton, {}, QPoint(30, 18));
    QTest::mouseMove(popupWindow, QPoint(30, 18 + 2 * 36));
    settle();
    EXPECT_FALSE(cellAt(2)->isHovered());
    QTest::mouseRelease(popupWindow, Qt::LeftButton, {}, QPoint(30, 18 + 2 * 36));
    // The release over row 2 belongs to a press that began elsewhere, so it must not pick that row
    // and close the popup.
    ASSERT_NE(popup(), nullptr);
}

TEST_F(PopupFixture, FitWidestModeWidensThePopup) {
    const QFontMetrics metrics(KXStyle::defaultStyle()->fonts[7]);
    struct Case {
        int widestRow; // advance + 28 of the widest leaf
        double popupWidth;
    };
    // The first case exceeds the maximum of 600 and is cut to it, the second is narrower than the
    // field and keeps its 250, and the third lies between and takes the width of its text.
    const Case cases[] = {{620, 600}, {180, 250}, {400, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widestRow);
        QString text = "W";
        while (metrics.horizontalAdvance(text) + 28 < c.widestRow) {
            text += "i";
        }
        const double widest = metrics.horizontalAdvance(text) + 28;
        dropdown->setItems({new KXDropdownItem("a", 1, QIcon()), new KXDropdownItem(text, 2, QIcon())});
        dropdown->setContentMode(KXDropdown::TruncateFitWidest);
        dropdown->setPopupMaxWidth(600);
        dropdown->openPopup();
        ASSERT_NE(popup(), nullptr);
        // The text grows by whole letters and may overshoot 400 a little, so 400 only marks the
        // case in which the measured width is expected.
        const double expected = c.popupWidth == 400 ? std::trunc(widest) : c.popupWidth;
        EXPECT_EQ(popup()->frame.width(), expected);
        popup()->closePopup();
        settle();
    }
}

TEST_F(PopupFixture, EscapeClosesThroughTheWindow) {
    dropdown->setItems(rows(3));
    clickField();
    ASSERT_NE(popup(), nullptr);
    QTest::keyClick(popup()->backingWidget->windowHandle(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(popup(), nullptr); // Qt hid the window; the drop-down learnt of it
    // If the drop-down still believed its popup to be open, this click would not bring up a new
    // one.
    clickField();
    EXPECT_NE(popup(), nullptr);
}
