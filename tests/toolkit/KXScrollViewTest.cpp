/*
 * Drives a scroll view and its edge indicators with synthetic events and checks offsets, signals
 * and painted pixels. The fixture hands mouse and wheel events straight to eventFilter, whose
 * return value tells whether the view consumed them. Inertia is advanced by calling applyInertia
 * by hand, which makes each tick exact. The indicator tests send events to the widget itself and,
 * for the repeat, wait in an event loop.
 */
#include "KXScrollView.h"
#include "KXScrollIndicator.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct ScrollFixture : ::testing::Test {
    KXScrollView scroll;
    KXView* content = new KXView;

    // A 200 x 100 view over 200 x 1000 content gives a vertical range of 0 to 900 and no
    // horizontal one. The layout is forced so that the content frame is settled before a test
    // reads or replaces it.
    void SetUp() override {
        scroll.setFrame(QRectF(0, 0, 200, 100));
        scroll.setContentView(content);
        scroll.setContentSize(QSizeF(200, 1000));
        scroll.layoutIfNeeded();
    }

    // Qt passes the button that changed apart from those held. A move therefore has no changed
    // button but still a held one, and a release leaves none held.
    bool send(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(p), scroll.backingWidget->mapToGlobal(QPointF(p)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        return scroll.eventFilter(scroll.backingWidget, &event);
    }

    bool wheel(QPoint pixelDelta, QPoint angleDelta) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        return scroll.eventFilter(scroll.backingWidget, &event);
    }
};

} // namespace

TEST_F(ScrollFixture, OffsetIsClampedAndSignalledOnlyOnChange) {
    QSignalSpy spy(&scroll, &KXScrollView::contentOffsetChanged);
    scroll.setContentOffset(QPointF(50, 5000)); // x has no room; y stops at 1000 - 100
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 900));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toPointF(), QPointF(0, 900));
    EXPECT_EQ(content->frame, QRectF(0, -900, 200, 1000));

    content->frame = QRectF(1, 2, 3, 4); // a marker: an unchanged offset must not touch the frame
    // 900 is the current offset and 1200 clamps to it, so neither call counts as a change.
    scroll.setContentOffset(QPointF(0, 900));
    scroll.setContentOffset(QPointF(0, 1200));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(content->frame, QRectF(1, 2, 3, 4));

    scroll.setContentSize(QSizeF(200, 300)); // shrinking clamps silently
    // The maximum offset is now 300 - 100 = 200, so the old 900 no longer fits.
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 200));
    EXPECT_EQ(spy.count(), 1);
    scroll.layoutIfNeeded();
    EXPECT_EQ(content->frame, QRectF(0, -200, 200, 300));
}

TEST_F(ScrollFixture, ContentNoLargerThanViewNeverMoves) {
    scroll.setContentSize(QSizeF(200, 100));
    QSignalSpy spy(&scroll, &KXScrollView::contentOffsetChanged);
    send(QEvent::MouseButtonPress, {50, 50});
    send(QEvent::MouseMove, {50, 10});
    send(QEvent::MouseButtonRelease, {50, 10});
    // The wheel event is consumed although the range is zero, so a true result does not mean that
    // the offset moved.
    EXPECT_TRUE(wheel({0, 0}, {0, -120}));
    // Whatever velocity the drag left must be held by the clamp as well.
    for (int i = 0; i < 50; ++i) {
        scroll.applyInertia();
    }
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 0));
    EXPECT_EQ(spy.count(), 0);

    // A negative content size must give a range of zero, not a negative bound.
    scroll.setContentSize(QSizeF(-1, -1));
    scroll.setContentOffset(QPointF(10, 10));
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 0));
}

TEST_F(ScrollFixture, DragFollowsPointerAndInertiaDecays) {
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {50, 80}));
    EXPECT_TRUE(scroll.isDragging());
    EXPECT_EQ(scroll.backingWidget->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(send(QEvent::MouseMove, {50, 60}));
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 20));
    // This last move of 10 px alone sets the release velocity; the earlier one of 20 px does not
    // add to it.
    EXPECT_TRUE(send(QEvent::MouseMove, {50, 50}));
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 30));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {50, 50}));
    EXPECT_FALSE(scroll.isDragging());
    EXPECT_EQ(scroll.backingWidget->cursor().shape(), Qt::OpenHandCursor);
    ASSERT_TRUE(scroll.isCoasting());

    // From a release velocity of (0, -10) each tick moves by 10, 9.2, 8.464 ...
    const double expected[] = {10, 9.2, 8.464, 7.78688};
    double y = 30;
    for (double step : expected) {
        scroll.applyInertia();
        y += step;
        EXPECT_NEAR(scroll.contentOffset().y(), y, 1e-9);
    }
    int ticks = 0;
    // The tick limit keeps a coast that never ends from hanging the test. The coast stops near
    // 148.8, far short of 900, so clamping plays no part in the sum checked below.
    while (scroll.isCoasting() && ticks < 1000) {
        scroll.applyInertia();
        ++ticks;
    }
    EXPECT_FALSE(scroll.isCoasting());
    EXPECT_EQ(scroll.velocity(), QPointF(0, 0));
    // 10 * 0.92^n < 0.5 first at n = 36: the sum of the moves is 10 * (1 - 0.92^36) / 0.08.
    EXPECT_NEAR(scroll.contentOffset().y(), 30 + 10 * (1 - std::pow(0.92, 36)) / 0.08, 1e-6);
}

TEST_F(ScrollFixture, InertiaNeedsAVelocitySumAboveTwo) {
    struct Case {
        QPoint lastMove;
        bool coasts;
    };
    // The threshold is on |x| + |y|: {1, 1} gives 2 and does not coast, {2, 1} gives 3 and does.
    // Sideways motion counts although the content has no room that way. The last case follows one
    // that coasts, so the new gesture must also end the old coast.
    const Case cases[] = {{{1, 1}, false}, {{2, 1}, true}, {{0, -3}, true}, {{0, 0}, false}};
    for (const Case& c : cases) {
        send(QEvent::MouseButtonPress, {100, 50});
        send(QEvent::MouseMove, QPoint(100, 50) + c.lastMove);
        send(QEvent::MouseButtonRelease, QPoint(100, 50) + c.lastMove);
        EXPECT_EQ(scroll.isCoasting(), c.coasts);
    }
}

TEST_F(ScrollFixture, WheelAndUnhandledButtons) {
    // Angle units are divided by 8: -120 moves the offset by 15 px, and the 4 used below gives
    // 0.5.
    EXPECT_TRUE(wheel({0, 0}, {0, -120}));
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 15));
    EXPECT_TRUE(wheel({0, -7}, {0, 120})); // a pixel delta wins over the angle
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 22));
    EXPECT_TRUE(wheel({0, 0}, {0, 4})); // 0.5 rounds away from zero: one pixel back
    EXPECT_EQ(scroll.contentOffset(), QPointF(0, 21));

    EXPECT_FALSE(send(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton));
    EXPECT_FALSE(scroll.isDragging());
    // The right press started no drag, so a release or move that follows is left unconsumed.
    EXPECT_FALSE(send(QEvent::MouseButtonRelease, {50, 50}));
    EXPECT_FALSE(send(QEvent::MouseMove, {50, 20}));
}

TEST(KXScrollIndicator, RepeatsWhileHoveredAndStopsWhenInactive) {
    KXScrollIndicator indicator(KXScrollIndicator::Bottom);
    indicator.setFrame(QRectF(0, 0, 100, 15));
    QSignalSpy clicks(&indicator, &KXScrollIndicator::clicked);
    QSignalSpy repeats(&indicator, &KXScrollIndicator::scrollRequested);

    // The right click must add nothing, so the count after both clicks is one.
    QTest::mouseClick(indicator.backingWidget, Qt::RightButton);
    QTest::mouseClick(indicator.backingWidget, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(indicator.backingWidget, &enter);
    EXPECT_TRUE(indicator.isRepeating());
    // wait runs an event loop until the signal arrives or two seconds pass, which gives the repeat
    // a chance to fire.
    EXPECT_TRUE(repeats.wait(2000));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(indicator.backingWidget, &leave);
    EXPECT_FALSE(indicator.isRepeating());

    // The repeat is started again so that setActive has to stop it without a leave event being
    // sent first.
    QCoreApplication::sendEvent(indicator.backingWidget, &enter);
    indicator.setActive(false);
    EXPECT_FALSE(indicator.isRepeating());
    EXPECT_TRUE(indicator.backingWidget->isHidden());
    QCoreApplication::sendEvent(indicator.backingWidget, &enter); // hovered while inactive: nothing
    EXPECT_FALSE(indicator.isRepeating());
    indicator.setActive(true);
    EXPECT_FALSE(indicator.backingWidget->isHidden());
}

TEST(KXScrollIndicator, FadesFromTheEdge) {
    struct Case {
        KXScrollIndicator::IndicatorDirection direction;
        QPoint opaque;
        QPoint clear;
    };
    // In a 20 x 20 box, opaque lies on the edge the direction names and clear on the opposite
    // edge.
    const Case cases[] = {
        {KXScrollIndicator::Top, {2, 0}, {2, 19}},
        {KXScrollIndicator::Bottom, {2, 19}, {2, 0}},
        {KXScrollIndicator::Left, {0, 2}, {19, 2}},
        {KXScrollIndicator::Right, {19, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        KXScrollIndicator indicator(c.direction);
        indicator.setActive(false); // no chevron in the way
        indicator.setFrame(QRectF(0, 0, 20, 20));
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the widget's background off the transparent
        // image, so the alpha read back comes from the indicator's own painting.
        indicator.backingWidget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_GT(qAlpha(image.pixel(c.opaque)), 240);
        EXPECT_EQ(qAlpha(image.pixel(c.clear)), 0);
    }
}
