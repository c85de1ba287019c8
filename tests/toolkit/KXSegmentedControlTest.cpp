/*
 * Checks a segmented control by sending mouse events to its widget and reading back indexes,
 * signals and grabbed pixels. The fixture gives the control its optimal size, four segments of 70
 * px, so each x position maps to a known segment. Colours are compared with entries of the default
 * style.
 */
#include "KXSegmentedControl.h"
#include "KXStyle.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct SegmentedFixture : ::testing::Test {
    KXSegmentedControl control{{"RGB", "CMYK", "HSB", "Lab"}};

    void SetUp() override { control.setFrame(QRectF(QPointF(0, 0), control.getEffectiveOptimalSize())); }

    void click(int x, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(control.backingWidget, button, Qt::NoModifier, QPoint(x, 16));
    }

    // The move is sent directly with no button held, so hovering does not depend on where the real
    // cursor is.
    void move(int x, int y = 16) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), control.backingWidget->mapToGlobal(QPointF(x, y)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control.backingWidget, &event);
    }

    // grab paints the widget at once, so a hover change shows without waiting for a repaint. The
    // coordinates match widget pixels at a device pixel ratio of 1.
    QRgb pixel(int x, int y) { return control.backingWidget->grab().toImage().pixel(x, y); }
};

} // namespace

TEST_F(SegmentedFixture, SegmentBoundaries) {
    EXPECT_EQ(control.getEffectiveOptimalSize(), QSizeF(280, 32));
    EXPECT_EQ(control.currentIndex(), 0);
    QSignalSpy spy(&control, &KXSegmentedControl::currentIndexChanged);
    struct Case {
        int x;
        int index;
    };
    // 70 px each: x 139 is still segment 1, x 140 starts segment 2; the last pixel column stays in range.
    const Case cases[] = {{139, 1}, {140, 2}, {0, 0}, {279, 3}, {69, 0}, {70, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        click(c.x);
        EXPECT_EQ(control.currentIndex(), c.index);
    }
    // Every click lands on another segment than the one before it, starting from 0, so all six
    // emit.
    ASSERT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(5).at(0).toInt(), 1);
}

TEST_F(SegmentedFixture, ClickOnSelectedOrWithRightButtonEmitsNothing) {
    QSignalSpy spy(&control, &KXSegmentedControl::currentIndexChanged);
    click(10);
    // x 200 lies in segment 2, so only the button keeps it from being selected.
    click(200, Qt::RightButton);
    EXPECT_EQ(control.currentIndex(), 0);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SegmentedFixture, HoverFollowsPointerAndKeepsSelectionAccent) {
    const KXStyle* style = KXStyle::defaultStyle();
    move(100);
    EXPECT_EQ(control.hoverIndex(), 1);
    EXPECT_EQ(QColor(pixel(80, 4)), style->colors[9]);
    EXPECT_EQ(QColor(pixel(250, 4)), style->colors[8]);

    move(20); // over the selected segment: accent, not hover
    EXPECT_EQ(control.hoverIndex(), 0);
    EXPECT_EQ(QColor(pixel(35, 5)), style->colors[0]);
    // Segment 1 must drop its hover colour once the pointer has left it.
    EXPECT_EQ(QColor(pixel(80, 4)), style->colors[8]);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control.backingWidget, &leave);
    EXPECT_EQ(control.hoverIndex(), -1);
}

TEST(KXSegmentedControl, WithoutTitles) {
    KXSegmentedControl control({});
    EXPECT_EQ(control.currentIndex(), -1);
    EXPECT_EQ(control.getEffectiveOptimalSize(), QSizeF(0, 32));
    // The frame has room to click in but no segment to map x 50 to.
    control.setFrame(QRectF(0, 0, 100, 32));
    QSignalSpy spy(&control, &KXSegmentedControl::currentIndexChanged);
    QTest::mouseClick(control.backingWidget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(control.hoverIndex(), -1);
}
