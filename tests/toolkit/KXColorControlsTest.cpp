/*
 * Exercises the colour square, the hue strip and the colour patch one by one, through mouse events
 * at known positions in frames of known size. The square turns x into saturation and y into
 * inverted brightness, the strip turns y into hue. Signal spies tell picks by the mouse, which are
 * announced, from values set by code, which are not. Colours that depend on painting are read back
 * from grabbed images.
 */
#include "KXColorPatch.h"
#include "KXColorSquareControl.h"
#include "KXHueSliderControl.h"
#include "KXStyle.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Press and release at one point, so that no button stays down for the next step.
void press(KXView& view, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(view.backingWidget, button, Qt::NoModifier, p);
    QTest::mouseRelease(view.backingWidget, button, Qt::NoModifier, p);
}

// A move has no button of its own; the ones held down travel in `buttons`, which is what the
// controls have to look at.
void drag(KXView& view, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), view.backingWidget->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.backingWidget, &move);
}

} // namespace

TEST(KXColorSquareControl, PickingClampsToTheSquare) {
    KXColorSquareControl square;
    square.setFrame(QRectF(0, 0, 180, 180));
    // The hue is fixed first because the emitted colour combines it with the picked saturation and
    // brightness.
    square.setHue(120);
    QSignalSpy spy(&square, &KXColorSquareControl::colorChanged);
    struct Case {
        QPoint p;
        int saturation;
        int value;
    };
    const Case cases[] = {
        {{0, 90}, 0, 128},    // left edge: no saturation (90 / 180 * 255 = 127.5, truncated)
        {{90, 0}, 127, 255},  // top edge: full brightness
        {{180, 180}, 255, 0}, // bottom-right corner
        {{-40, -40}, 0, 255}, // outside: clamped like the edges
        {{500, 900}, 255, 0},
    };
    // At (90, 0) the saturation is 90 / 180 * 255 = 127.5, cut to 127. Brightness runs downwards
    // from 255, so the same 127 taken off it at y = 90 leaves 128.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        press(square, c.p, c.p.x() == 500 ? Qt::RightButton : Qt::LeftButton); // any button picks
        EXPECT_EQ(square.saturation(), c.saturation);
        EXPECT_EQ(square.value(), c.value);
    }
    // Each of the five picks gives a colour different from the one before, and each is announced
    // once.
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor::fromHsv(120, 0, 128));
}

TEST(KXColorSquareControl, MovesPickOnlyWithLeftButton) {
    KXColorSquareControl square;
    square.setFrame(QRectF(0, 0, 180, 180));
    QSignalSpy spy(&square, &KXColorSquareControl::colorChanged);
    drag(square, {90, 90}, Qt::NoButton);
    EXPECT_EQ(spy.count(), 0);
    // Still the saturation the square started with.
    EXPECT_EQ(square.saturation(), 255);
    drag(square, {90, 90}, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(square.saturation(), 127);
    EXPECT_EQ(square.value(), 128);
}

TEST(KXColorSquareControl, SetColorKeepsWhatGreyAndBlackLack) {
    KXColorSquareControl square;
    square.setFrame(QRectF(0, 0, 100, 100));
    QSignalSpy spy(&square, &KXColorSquareControl::colorChanged);
    square.setColor(QColor::fromHsv(200, 100, 150));
    EXPECT_EQ(square.hue(), 200);

    square.setColor(QColor(128, 128, 128)); // grey: hue kept, saturation 0
    EXPECT_EQ(square.hue(), 200);
    EXPECT_EQ(square.saturation(), 0);
    EXPECT_EQ(square.value(), 128);

    // Puts saturation back to 100 first; after the grey it was 0, and keeping it through black
    // could not be told from losing it.
    square.setColor(QColor::fromHsv(200, 100, 150));
    square.setColor(Qt::black); // black: hue and saturation kept
    EXPECT_EQ(square.hue(), 200);
    EXPECT_EQ(square.saturation(), 100);
    EXPECT_EQ(square.value(), 0);
    // None of the calls to setColor() emitted the signal: it is left to picks by the mouse.
    EXPECT_EQ(spy.count(), 0);
}

TEST(KXColorSquareControl, BackgroundFollowsHueAndSize) {
    KXColorSquareControl square;
    square.setFrame(QRectF(0, 0, 100, 100));
    square.backingWidget->resize(100, 100);
    // A widget that is not shown gets its resize event only when it is, so the event is sent by
    // hand to have the background built.
    QResizeEvent resize(QSize(100, 100), QSize());
    QCoreApplication::sendEvent(square.backingWidget, &resize);
    ASSERT_EQ(square.background().size(), QSize(100, 100));
    // Top right is the pure hue, bottom left black, top left white.
    EXPECT_EQ(QColor(square.background().pixel(99, 0)).hsvHue(), 0);
    EXPECT_GT(QColor(square.background().pixel(99, 0)).red(), 240);
    EXPECT_LT(QColor(square.background().pixel(0, 99)).value(), 5);
    EXPECT_GT(QColor(square.background().pixel(0, 0)).lightness(), 250);

    // The cache key of an image changes with its content, so an equal key shows that the image was
    // left alone. Neither the invalid hue -1 nor the hue 0 already set may cause a rebuild.
    const qint64 before = square.background().cacheKey();
    square.setHue(-1);
    square.setHue(0);
    EXPECT_EQ(square.background().cacheKey(), before); // nothing regenerated
    square.setHue(240);
    EXPECT_NE(square.background().cacheKey(), before);
    EXPECT_EQ(QColor(square.background().pixel(99, 0)).hsvHue(), 240);
}

TEST(KXHueSliderControl, PickingMapsInsetStripToHue) {
    KXHueSliderControl strip;
    strip.setFrame(QRectF(0, 0, 25, 180));
    QSignalSpy spy(&strip, &KXHueSliderControl::hueChanged);
    struct Case {
        int y;
        int hue;
    };
    // (y - 5) / 170 * 359, truncated and clamped.
    const Case cases[] = {{90, 179}, {5, 0}, {175, 359}, {179, 359}, {0, 0}, {40, 73}};
    // Row 90 gives 85 / 170 * 359 = 179.5, cut to 179, and row 40 gives 73.9, cut to 73. Row 0
    // lies above the inset and would give a negative hue, so it is clamped to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        press(strip, {12, c.y}, Qt::RightButton);
        EXPECT_EQ(strip.hue(), c.hue);
    }
    EXPECT_EQ(spy.count(), 5); // 175 then 179 both give 359

    drag(strip, {12, 90}, Qt::NoButton);
    EXPECT_EQ(strip.hue(), 73);
    // Values set by code are silent: the count stays at 5 although the hue moves from 73 to 10.
    strip.setHue(-1);
    strip.setHue(10);
    EXPECT_EQ(strip.hue(), 10);
    EXPECT_EQ(spy.count(), 5);
}

TEST(KXHueSliderControl, MarkerStraddlesTheHue) {
    KXHueSliderControl strip;
    strip.setFrame(QRectF(0, 0, 25, 180));
    strip.setHue(0); // marker from y 2 to 8, centred on the hue's row 5
    QImage image = strip.backingWidget->grab().toImage();
    // Lowest lightness in column 12, the middle of the strip, over the given rows. Pure hues lie
    // near 127 and the marker's outline near 0, so 100 separates them. The image is captured by
    // reference, so the lambda also serves the second grab below.
    auto darkest = [&image](int from, int to) {
        int result = 255;
        for (int y = from; y <= to; ++y) {
            result = std::min(result, QColor(image.pixel(12, y)).lightness());
        }
        return result;
    };
    EXPECT_LT(darkest(1, 9), 100);    // the black inner outline
    EXPECT_GT(darkest(12, 170), 100); // no marker elsewhere
    // A third of the way down the strip is row 61, where the formula gives about 118, within the
    // tolerance of 4 around pure green.
    EXPECT_NEAR(QColor(image.pixel(12, 5 + 170 / 3)).hsvHue(), 120, 4);

    strip.setHue(359); // marker around row 175
    image = strip.backingWidget->grab().toImage();
    EXPECT_LT(darkest(171, 179), 100);
    EXPECT_GT(darkest(10, 168), 100);
}

TEST(KXColorPatch, ClicksAndRadius) {
    KXColorPatch patch(QColor(255, 0, 0));
    EXPECT_EQ(patch.getEffectiveOptimalSize(), QSizeF(20, 20));
    patch.setFrame(QRectF(0, 0, 20, 20));
    QSignalSpy spy(&patch, &KXColorPatch::clicked);
    press(patch, {10, 10}, Qt::RightButton);
    // Unlike the square and the strip, the patch answers to the left button only.
    EXPECT_EQ(spy.count(), 0);
    press(patch, {10, 10});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor(255, 0, 0));

    // The style's radius 4 still fills pixel (2, 2) mostly; radius 8 leaves it outside the swatch.
    auto redness = [&patch](int x, int y) {
        const QColor c = patch.backingWidget->grab().toImage().pixel(x, y);
        return c.red() - c.green();
    };
    EXPECT_EQ(redness(10, 10), 255);
    EXPECT_GT(redness(2, 2), 60);
    patch.setCornerRadius(8);
    EXPECT_LT(redness(2, 2), 30);
    EXPECT_EQ(redness(10, 10), 255);
}
