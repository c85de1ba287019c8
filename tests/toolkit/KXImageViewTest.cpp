/*
 * Tests an image view and a spinning activity indicator by painting them into images and reading
 * single pixels. The image view is also driven with synthetic mouse events to pin down when a
 * click counts. The indicator is stepped by hand where exact angles matter, and its real timer
 * runs in one test only. Expected positions follow from the border width, the scale factor or the
 * angle and radius of a line.
 */
#include "KXImageView.h"
#include "KXActivityIndicator.h"
#include "ToolkitTestSupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

QPixmap solid(int w, int h, QColor color) {
    QPixmap pixmap(w, h);
    pixmap.fill(color);
    return pixmap;
}

// Delivers the event straight to the backing widget and returns once it is handled, so the view
// need not be shown. A release reports no button as still held, as a real one would after the only
// button goes up.
void mouse(KXView* view, QEvent::Type type, QPointF pos) {
    QMouseEvent event(type, pos, view->backingWidget->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->backingWidget, &event);
}

} // namespace

TEST(KXImageView, WithoutPixmapPaintsBackgroundAndBorderOnly) {
    KXImageView view;
    EXPECT_EQ(view.calculateOptimalSize(), QSizeF(100, 100));
    view.setBackgroundColor(Qt::yellow);
    view.setBorderColor(Qt::red);
    view.setBorderWidth(2);
    view.setFrame(QRectF(0, 0, 100, 100));
    const QImage image = renderView(&view);
    // A border of 2 fills columns 0 and 1 completely, and column 2 is the first to show the
    // background.
    EXPECT_EQ(image.pixel(0, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 50), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 50), qRgb(255, 255, 0));
    EXPECT_EQ(image.pixel(50, 50), qRgb(255, 255, 0));
}

TEST(KXImageView, ScalesIntoTheBoxInsideTheBorder) {
    struct Case {
        KXImageView::ContentMode mode;
        QSize scaled;
        QPoint inkTopLeft;
    };
    // A 400 x 200 pixmap in a 100 x 100 view with border 2: inner box 96 x 96.
    const Case cases[] = {{KXImageView::AspectFit, {96, 48}, {2, 26}}, {KXImageView::AspectFill, {192, 96}, {2, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KXImageView view;
        view.setPixmap(solid(400, 200, Qt::blue));
        view.setContentMode(c.mode);
        view.setBorderWidth(2);
        view.setFrame(QRectF(0, 0, 100, 100));
        const QImage image = renderView(&view);
        EXPECT_EQ(view.scaledPixmap().size(), c.scaled);
        EXPECT_EQ(image.pixel(c.inkTopLeft), qRgb(0, 0, 255));
        // The fitted picture occupies rows 26 to 73 and columns 2 to 97, so these points lie just
        // above it, on its last pixel and just below it.
        if (c.mode == KXImageView::AspectFit) {
            EXPECT_EQ(image.pixel(50, 25), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(97, 73), qRgb(0, 0, 255));
            EXPECT_EQ(image.pixel(50, 74), qRgb(255, 255, 255));
        }
    }
    KXImageView view;
    view.setPixmap(solid(30, 20, Qt::blue));
    EXPECT_EQ(view.calculateOptimalSize(), QSizeF(30, 20));
}

TEST(KXImageView, ClickNeedsReleaseInside) {
    KXImageView view;
    view.setFrame(QRectF(0, 0, 50, 50));
    QSignalSpy spy(&view, &KXImageView::clicked);
    mouse(&view, QEvent::MouseButtonPress, {10, 10});
    mouse(&view, QEvent::MouseButtonRelease, {80, 10});
    EXPECT_EQ(spy.count(), 0);
    mouse(&view, QEvent::MouseButtonPress, {10, 10});
    // The x of 49.4 is past the start of the last pixel column but still inside the width of 50,
    // so a fractional position near the edge must count as inside.
    mouse(&view, QEvent::MouseButtonRelease, {49.4, 10});
    EXPECT_EQ(spy.count(), 1);
    // The click before has used up its press, so this second release finds none to complete.
    mouse(&view, QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(spy.count(), 1) << "a release without press";
}

// One step is 360 divided by the number of lines in whole numbers: 30 degrees for the initial 12,
// with 330 wrapping to 0.
TEST(KXActivityIndicator, TurnsInStepsOfItsLineCount) {
    KXActivityIndicator spinner;
    EXPECT_EQ(spinner.getEffectiveOptimalSize(), QSizeF(70, 70));
    EXPECT_TRUE(spinner.backingWidget->isHidden());
    for (int expected : {30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 0}) {
        spinner.rotate();
        EXPECT_EQ(spinner.angle(), expected);
    }
    spinner.setSpinnerProperties(7, 15, 4, 20);
    // Seven lines give 360 / 7 = 51. Ten steps make 510, which wraps to 150, and changing the line
    // count to zero afterwards leaves that angle in place.
    int angle = 0;
    for (int i = 0; i < 10; ++i) {
        spinner.rotate();
        angle = (angle + 51) % 360;
        EXPECT_EQ(spinner.angle(), angle);
    }
    spinner.setSpinnerProperties(0, 15, 4, 20);
    spinner.rotate();
    EXPECT_EQ(spinner.angle(), angle) << "no lines: no step, no division by zero";
    QImage image(70, 70, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Painting with no lines must also leave the white image untouched.
    spinner.paint(&painter, image.rect());
    painter.end();
    EXPECT_EQ(darkestRed(image), 255);
}

TEST(KXActivityIndicator, StartsAndStopsItsFiftyMillisecondTimer) {
    KXActivityIndicator spinner;
    spinner.start();
    // Starting twice is not counted: the single stop below has to end the animation.
    spinner.start();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.backingWidget->isHidden());
    // Two steps of the timer; waited for as a condition, so a loaded machine only makes it slower.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.angle() >= 60; }, 10000));
    spinner.stop();
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_TRUE(spinner.backingWidget->isHidden());
    const int kept = spinner.angle();
    // Waits longer than one period of 50 ms, so a timer still running would move the angle.
    QTest::qWait(80);
    EXPECT_EQ(spinner.angle(), kept);
}

TEST(KXActivityIndicator, DrawsFadingLinesBetweenItsRadii) {
    KXActivityIndicator spinner;
    spinner.setSpinnerProperties(12, 16, 4, 24);
    // The size is twice the outer reach of a line: 2 * (24 + 16) = 80.
    EXPECT_EQ(spinner.getEffectiveOptimalSize(), QSizeF(80, 80));
    // The elapsed time is passed in, so the drawing depends on no clock and each call starts from
    // a white image.
    const auto draw = [&](qint64 elapsed) {
        QImage image(80, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        spinner.paintAnimation(&painter, image.rect(), elapsed);
        return image;
    };
    // Centre (39, 39). At angle 0 the opaque line points down from radius 24 to 40.
    const QImage still = draw(0);
    // Samples at radius 32, the middle of the line, away from its softened ends.
    EXPECT_EQ(qRed(still.pixel(39, 39 + 32)), 128);
    EXPECT_EQ(still.pixel(39, 39 + 20), qRgb(255, 255, 255)) << "inside the inner radius";
    // The next line clockwise has alpha int(11/12 * 255) = 233, the last one int(1/12 * 255) = 21.
    const int next = qRed(still.pixel(39 - 16, 39 + 28)); // 30 degrees on: (-sin 30, cos 30) * 32
    // Blending over white gives 255 - 127 * 233 / 255 = 139. The tolerance of 4 absorbs rounding
    // yet still excludes the 128 of the opaque line.
    EXPECT_NEAR(next, 255 - (255 - 128) * 233 / 255, 4);
    // After 125 ms the ring has turned by two steps, 60 degrees.
    const QImage turned = draw(125);
    // At 50 ms a step, 125 ms makes two whole steps and the remainder is dropped. The opaque line
    // then lies at (-sin 60, cos 60) * 32, about (-28, 16) from the centre.
    EXPECT_EQ(qRed(turned.pixel(39 - 28, 39 + 16)), 128);
}
