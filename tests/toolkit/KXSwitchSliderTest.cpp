/*
 * Drives KXSwitch and KXSlider with synthetic mouse events sent straight to their backing widgets,
 * then checks signals, state and rendered pixels. The switch tests step the property animations by
 * hand through advanceAnimations instead of waiting for them, and knobLeft locates the knob in a
 * rendered image. The slider tests press and drag at chosen x positions and check the value, the
 * order of signals and the painted handle.
 */
#include "KXSlider.h"
#include "KXSwitch.h"
#include "ToolkitTestSupport.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

void mouse(KXView* view, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    // A release reports no button held, a press reports its own. A move falls back to the left
    // button when NoButton is passed, so it never looks like plain hovering.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease
                                      ? Qt::NoButton
                                      : Qt::MouseButtons(button == Qt::NoButton ? Qt::LeftButton : button);
    QMouseEvent event(type, pos, view->backingWidget->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view->backingWidget, &event);
}

// Leaves slack below 255 for antialiased pixels, while the off track's grey of 192 and a blue
// background still fail.
bool isWhite(QRgb p) {
    return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
}

// The knob's left edge: the centre of its white pixels on a row below the check mark, less its radius 8.5.
double knobLeft(KXSwitch& toggle) {
    const QImage image = renderView(&toggle, Qt::blue);
    // The check mark's square ends at 7.4 + 10.2 = 17.6, so row 19 lies clear of it.
    const int y = 19;
    double sum = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (isWhite(image.pixel(x, y))) {
            // Pixel x covers x to x + 1, hence the half. White pixels 6 to 16 average 11.5, which
            // gives a left edge of 3; the row cuts the knob symmetrically, so its narrower width
            // there does not shift the result.
            sum += x + 0.5;
            ++count;
        }
    }
    // -1 lies outside the tolerance of both expected positions, 3 and 30, so a missing knob fails
    // the test.
    return count ? sum / count - 8.5 : -1;
}

// Moves the switch's animations to a point of their 150 ms run, without waiting on the clock; 150 ends them.
void advanceAnimations(KXSwitch& toggle, int milliseconds) {
    const QList<QPropertyAnimation*> animations = toggle.findChildren<QPropertyAnimation*>();
    // An ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(animations.size(), 2);
    for (QPropertyAnimation* animation : animations) {
        EXPECT_EQ(animation->duration(), 150);
        animation->setCurrentTime(milliseconds);
    }
}

bool animating(KXSwitch& toggle) {
    const QList<QPropertyAnimation*> animations = toggle.findChildren<QPropertyAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](QPropertyAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

} // namespace

TEST(KXSwitch, ClickAnimatesTheKnobAcross) {
    KXSwitch toggle;
    toggle.setFrame(QRectF(0, 0, 50, 25));
    EXPECT_EQ(toggle.getEffectiveOptimalSize(), QSizeF(50, 25));
    EXPECT_NEAR(knobLeft(toggle), 3, 0.6);
    QSignalSpy spy(&toggle, &KXSwitch::toggled);
    mouse(&toggle, QEvent::MouseButtonPress, {10, 10});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_LT(toggle.handlePosition(), 1.0) << "animating, not jumped";
    EXPECT_TRUE(animating(toggle));
    advanceAnimations(toggle, 150);
    EXPECT_FALSE(animating(toggle));
    EXPECT_DOUBLE_EQ(toggle.handlePosition(), 1.0);
    EXPECT_EQ(toggle.trackColor(), QColor(0xD7, 0x17, 0x2F));
    // The width of 50 less the knob's 17 and the inset of 3 leaves 30.
    EXPECT_NEAR(knobLeft(toggle), 30, 0.6);
}

TEST(KXSwitch, SecondClickReversesFromWhereTheKnobIs) {
    KXSwitch toggle;
    toggle.setFrame(QRectF(0, 0, 50, 25));
    QSignalSpy spy(&toggle, &KXSwitch::toggled);
    mouse(&toggle, QEvent::MouseButtonPress, {10, 10});
    advanceAnimations(toggle, 70);
    const double midway = toggle.handlePosition();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    mouse(&toggle, QEvent::MouseButtonPress, {10, 10});
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    // The new run has to start from the knob's present position, not from 1; the 0.05 leaves room
    // for a small first step.
    EXPECT_NEAR(toggle.handlePosition(), midway, 0.05);
    advanceAnimations(toggle, 150);
    EXPECT_DOUBLE_EQ(toggle.handlePosition(), 0.0);
    EXPECT_EQ(toggle.trackColor(), QColor(0xc0, 0xc0, 0xc0));
}

TEST(KXSwitch, SetWithoutAnimationIsSilentAndImmediate) {
    KXSwitch toggle;
    toggle.setFrame(QRectF(0, 0, 50, 25));
    QSignalSpy spy(&toggle, &KXSwitch::toggled);
    mouse(&toggle, QEvent::MouseButtonPress, {10, 10});
    // The click has already set the state to true, so going through false first makes both calls
    // real changes. Neither may emit, and the run started by the click must be stopped or it would
    // go on moving the knob.
    toggle.setCheckedWithoutAnimation(false);
    toggle.setCheckedWithoutAnimation(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(toggle.handlePosition(), 1.0);
    EXPECT_EQ(toggle.trackColor(), QColor(0xD7, 0x17, 0x2F));
    EXPECT_FALSE(animating(toggle)) << "the running animation was stopped";
    EXPECT_DOUBLE_EQ(toggle.handlePosition(), 1.0);
    EXPECT_NEAR(knobLeft(toggle), 30, 0.6);
}

TEST(KXSwitch, CheckMarkFollowsTheStateNotTheKnob) {
    KXSwitch toggle;
    toggle.setFrame(QRectF(0, 0, 50, 25));
    // The check mark lies in the square of side 10.2 from (10.4, 7.4): white strokes on the track. The
    // knob is moved out of the way by hand, with the state unchanged.
    const auto markPixels = [&] {
        const QImage image = renderView(&toggle, Qt::blue);
        int white = 0;
        for (int y = 7; y < 18; ++y)
            for (int x = 10; x < 21; ++x)
                white += isWhite(image.pixel(x, y)) ? 1 : 0;
        return white;
    };
    // At 1.0 the knob spans about 30 to 47, clear of the counted columns 10 to 20.
    toggle.setHandlePosition(1.0);
    EXPECT_EQ(markPixels(), 0) << "off: no mark, wherever the knob is";
    toggle.setCheckedWithoutAnimation(true);
    toggle.setHandlePosition(1.0);
    EXPECT_GT(markPixels(), 5);
    toggle.setTrackColor(Qt::green);
    EXPECT_GT(markPixels(), 5);
}

TEST(KXSwitch, RightButtonIsPassedOn) {
    KXSwitch toggle;
    QSignalSpy spy(&toggle, &KXSwitch::toggled);
    mouse(&toggle, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(toggle.isChecked());
}

TEST(KXSlider, SetValueAndRangeBoundTheValue) {
    KXSlider slider(Qt::Horizontal);
    QSignalSpy changed(&slider, &KXSlider::valueChanged);
    QSignalSpy moved(&slider, &KXSlider::sliderMoved);
    slider.setValue(150);
    slider.setValue(150);
    EXPECT_EQ(slider.value(), 100);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 100);
    slider.setValue(5);
    slider.setRange(10, 20);
    EXPECT_EQ(slider.value(), 10);
    EXPECT_EQ(changed.last().at(0).toInt(), 10);
    const int count = changed.count();
    slider.setRange(0, 50);
    EXPECT_EQ(changed.count(), count);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(slider.calculateOptimalSize(), QSizeF(150, 32));
}

TEST(KXSlider, PressPositionsMapOntoTheRange) {
    struct Case {
        double x;
        int value;
    };
    // The cases fit a travel from x = 16 to 150 - 16 = 134, which is 118 px long: 45.5 gives 29.5
    // / 118 = 25 %, 75 gives 50 %, and 16.4 gives 0.34 %, which becomes 0. Positions outside the
    // travel clamp to its ends.
    const Case cases[] = {{0, 0}, {16, 0}, {16.4, 0}, {75, 50}, {134, 100}, {149, 100}, {45.5, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        KXSlider slider(Qt::Horizontal);
        slider.setValue(c.value == 0 ? 1 : 0);
        slider.setFrame(QRectF(0, 0, 150, 32));
        mouse(&slider, QEvent::MouseButtonPress, {c.x, 16});
        EXPECT_EQ(slider.value(), c.value);
        mouse(&slider, QEvent::MouseButtonRelease, {c.x, 16});
    }
}

TEST(KXSlider, DragEmitsChangeThenMoveForEachNewValue) {
    KXSlider slider(Qt::Horizontal);
    slider.setFrame(QRectF(0, 0, 150, 32));
    QStringList order;
    QObject::connect(&slider, &KXSlider::sliderPressed, [&] { order << "pressed"; });
    QObject::connect(&slider, &KXSlider::valueChanged, [&](int v) { order << QStringLiteral("changed %1").arg(v); });
    QObject::connect(&slider, &KXSlider::sliderMoved, [&](int v) { order << QStringLiteral("moved %1").arg(v); });
    QObject::connect(&slider, &KXSlider::sliderReleased, [&] { order << "released"; });
    mouse(&slider, QEvent::MouseButtonPress, {16, 16});
    mouse(&slider, QEvent::MouseMove, {75, 16}, Qt::NoButton);
    // 59.2 / 118 is 50.2 %, still the whole value 50, so no signal is added.
    mouse(&slider, QEvent::MouseMove, {75.2, 16}, Qt::NoButton);
    mouse(&slider, QEvent::MouseButtonRelease, {75, 16});
    // The helper still reports the left button as held here, so the slider must ignore this move
    // by its own record of the release.
    mouse(&slider, QEvent::MouseMove, {134, 16}, Qt::NoButton);
    EXPECT_EQ(order, QStringList({"pressed", "changed 50", "moved 50", "released"}));
}

TEST(KXSlider, DisabledSliderIgnoresClicksAndPaintsGrey) {
    KXSlider slider(Qt::Horizontal);
    slider.setFrame(QRectF(0, 0, 150, 32));
    slider.setValue(50);
    slider.setEnabled(false);
    QSignalSpy changed(&slider, &KXSlider::valueChanged);
    QSignalSpy pressed(&slider, &KXSlider::sliderPressed);
    mouse(&slider, QEvent::MouseButtonPress, {134, 16});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
    const QImage image = renderView(&slider);
    // Handle centre at 0.5 * 134 + 8 = 75: grey, and no shadow below-right of it.
    EXPECT_EQ(image.pixel(75, 16), qRgb(0xab, 0xab, 0xab));
    // 9 px right of and 6 px below the centre, about 10.8 px away: past the handle, but within the
    // shadow that the enabled slider paints.
    EXPECT_EQ(image.pixel(84, 22), qRgb(255, 255, 255));
    slider.setEnabled(true);
    const QImage enabled = renderView(&slider);
    EXPECT_EQ(enabled.pixel(75, 16), qRgb(0xD7, 0x17, 0x2F));
    EXPECT_NE(enabled.pixel(84, 22), qRgb(255, 255, 255));
}

TEST(KXSlider, NarrowSliderMapsEveryPositionToTheStart) {
    KXSlider slider(Qt::Horizontal);
    slider.setValue(40);
    slider.setFrame(QRectF(0, 0, 32, 32));
    // A width of 32 leaves 32 - 16 - 16 = 0 px of travel, so the mapping must not divide by it.
    // Starting from 40 makes the jump to 0 visible.
    mouse(&slider, QEvent::MouseButtonPress, {20, 16});
    EXPECT_EQ(slider.value(), 0);
}
