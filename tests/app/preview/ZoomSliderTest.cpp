/*
 * Checks the zoom slider as a value holder, as a layout and as one control made of two children. A
 * value is clamped to the range, written into the label and then announced, and nothing is
 * announced when the clamped value is the current one. The label's column keeps one width whatever
 * it shows, and the enabled state goes down to slider and label only when it changes. Text colours
 * are read from rendered pixels.
 */
#include "ZoomSlider.h"
#include "KXLabel.h"
#include "KXSlider.h"
#include "KXStackLayoutView.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Measured with four digits although the range used here ends at 999, and in the label's own font,
// since the width depends on it.
int widestTextWidth(const ZoomSlider& zoom) {
    return QFontMetrics(zoom.valueLabel->font()).horizontalAdvance(QStringLiteral("Zoom: 1000%"));
}

// The label painted on white: the colour of its darkest pixel is the text colour.
QColor textColour(KXLabel* label) {
    QImage image(label->backingWidget->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // DrawChildren leaves out the window background, so the white fill stays behind the text and
    // the darkest pixel is a glyph's.
    label->backingWidget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QColor darkest(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                darkest = QColor(image.pixel(x, y));
    return darkest;
}

// Antialiased text never quite reaches its colour in every pixel: a few levels of tolerance.
bool near(const QColor& a, const char* expected) {
    const QColor b(QString::fromLatin1(expected));
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
           std::abs(a.blue() - b.blue()) <= 4;
}

} // namespace

TEST(ZoomSlider, ShowsTheValueAsAPercentageAndPassesEveryChangeOn) {
    ZoomSlider zoom;
    zoom.setRange(100, 999);
    EXPECT_EQ(zoom.valueLabel->text(), QStringLiteral("Zoom: 100%")) << "the range pulled the value up to 100";
    QStringList textsWhenEmitted;
    // Reads the label at the moment of the signal. Connected after setRange, so the change to 100
    // is not recorded.
    QObject::connect(&zoom, &ZoomSlider::valueChanged, [&](int) { textsWhenEmitted.append(zoom.valueLabel->text()); });
    QSignalSpy spy(&zoom, &ZoomSlider::valueChanged);
    zoom.setValue(150);
    EXPECT_EQ(zoom.value(), 150);
    EXPECT_EQ(zoom.valueLabel->text(), QStringLiteral("Zoom: 150%"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 150);
    EXPECT_EQ(textsWhenEmitted, QStringList({QStringLiteral("Zoom: 150%")})) << "text first, then the signal";

    zoom.setValue(150);
    EXPECT_EQ(spy.count(), 1) << "the same value again emits nothing";

    // Each entry ends on a value other than the one before it (150, 999, 100, 999), so the three
    // of them add three signals to the first.
    const struct { int set, shown; } outside[] = {{5000, 999}, {-3, 100}, {1000, 999}};
    for (const auto& c : outside) {
        zoom.setValue(c.set);
        EXPECT_EQ(zoom.value(), c.shown) << c.set;
        EXPECT_EQ(zoom.valueLabel->text(), QStringLiteral("Zoom: %1%").arg(c.shown)) << c.set;
    }
    EXPECT_EQ(spy.count(), 4);
    zoom.setValue(1200);
    EXPECT_EQ(spy.count(), 4) << "clamped to the value it already has: no change";
}

TEST(ZoomSlider, TheTextColumnHasTheWidthOfTheWidestValue) {
    ZoomSlider zoom;
    zoom.setRange(100, 999);
    zoom.setFrame(QRectF(0, 0, 300, 44));
    const int widest = widestTextWidth(zoom);
    EXPECT_EQ(zoom.valueLabel->minimumSize, QSizeF(widest, 40));
    for (int value : {100, 150, 999}) {
        zoom.setValue(value);
        // Lays out again after each value; a column that followed its text would change width
        // here.
        zoom.stack->layoutSubviews();
        EXPECT_EQ(zoom.valueLabel->frame.width(), widest) << value;
        EXPECT_EQ(zoom.valueLabel->frame.right(), 300) << value;
        // 8 is the gap between slider and label.
        EXPECT_EQ(zoom.slider->frame.width(), 300 - 8 - widest) << "the slider takes the rest: " << value;
        EXPECT_EQ(zoom.valueLabel->alignment(), KX::Right);
    }
    // Both are centred in the 44-pixel height.
    EXPECT_EQ(zoom.valueLabel->frame.y(), 2);
    EXPECT_NEAR(zoom.slider->frame.center().y(), 22, 0.5);
    EXPECT_EQ(zoom.getEffectiveOptimalSize().height(), 40);
}

TEST(ZoomSlider, DisablingPassesTheStateOnOnceAndGreysTheText) {
    ZoomSlider zoom;
    zoom.setRange(100, 999);
    zoom.setFrame(QRectF(0, 0, 300, 44));
    EXPECT_TRUE(near(textColour(zoom.valueLabel), "#555555")) << textColour(zoom.valueLabel).name().toStdString();

    zoom.setEnabled(false);
    EXPECT_FALSE(zoom.isEnabled());
    EXPECT_FALSE(zoom.slider->isEnabled());
    EXPECT_FALSE(zoom.valueLabel->isEnabled());
    EXPECT_TRUE(near(textColour(zoom.valueLabel), "#ababab")) << textColour(zoom.valueLabel).name().toStdString();

    // A second call with the same state does not reach the children again.
    zoom.slider->setEnabled(true);
    // The slider was enabled behind the control's back just before. If this call were passed on,
    // it would be disabled again.
    zoom.setEnabled(false);
    EXPECT_TRUE(zoom.slider->isEnabled());

    // This is a real change of state, so it reaches the children again.
    zoom.setEnabled(true);
    EXPECT_TRUE(zoom.valueLabel->isEnabled());
    EXPECT_TRUE(near(textColour(zoom.valueLabel), "#555555")) << textColour(zoom.valueLabel).name().toStdString();
}
