/*
 * Checks the size and painting of separator lines and the text, bounds and fill of a progress bar.
 * Lines are rendered over blue, so pixels they leave alone stand out from the grey. The edges of
 * lines and fills are tested by sampling pixels on either side of them.
 */
#include "KXProgressBar.h"
#include "KXSeparatorLine.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

TEST(KXSeparatorLine, HorizontalLineKeepsItsInsets) {
    KXSeparatorLine line(Qt::Horizontal);
    EXPECT_EQ(line.horizontalInset, 24);
    EXPECT_EQ(line.verticalInset, 0);
    EXPECT_EQ(line.calculateOptimalSize(), QSizeF(20, 2));
    line.setFrame(QRectF(0, 0, 300, 2));
    const QRgb grey = qRgb(0xEE, 0xEE, 0xEE);
    QImage image = renderView(&line, Qt::blue);
    // Grey runs from x 24 through x 274, so 25 px stay free on the right, one more than on the
    // left.
    EXPECT_EQ(image.pixel(23, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(24, 0), grey);
    EXPECT_EQ(image.pixel(274, 1), grey);
    EXPECT_EQ(image.pixel(275, 1), qRgb(0, 0, 255));

    line.setMargins(0, 0);
    image = renderView(&line, Qt::blue);
    EXPECT_EQ(image.pixel(0, 0), grey);
    EXPECT_EQ(image.pixel(298, 1), grey);
}

TEST(KXSeparatorLine, VerticalLineKeepsItsInsets) {
    KXSeparatorLine line(Qt::Vertical);
    EXPECT_EQ(line.horizontalInset, 0);
    EXPECT_EQ(line.verticalInset, 8);
    EXPECT_EQ(line.calculateOptimalSize(), QSizeF(2, 20));
    line.setFrame(QRectF(0, 0, 2, 100));
    const QImage image = renderView(&line, Qt::blue);
    EXPECT_EQ(image.pixel(0, 7), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 8), qRgb(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(image.pixel(1, 90), qRgb(0xEE, 0xEE, 0xEE));
    // Row 92 is the first of the bottom inset, 100 - 8.
    EXPECT_EQ(image.pixel(0, 92), qRgb(0, 0, 255));
}

TEST(KXProgressBar, FormatsItsText) {
    struct Case {
        int minimum, maximum, value;
        const char* format;
        const char* text;
    };
    // Percentages round to the nearest whole number with halves going up: 2 of 3 gives 67, and 1
    // of 200 is 0.5 and gives 1. The empty range 5 to 5 gives 0 instead of dividing by zero.
    const Case cases[] = {
        {0, 100, 42, nullptr, "42%"}, {0, 3, 2, "%v of %m (%p%)", "2 of 3 (67%)"},
        {5, 5, 5, nullptr, "0%"},     {0, 100, 150, nullptr, "100%"},
        {0, 100, -5, nullptr, "0%"},  {0, 200, 1, "Total Progress: %p%", "Total Progress: 1%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KXProgressBar bar;
        EXPECT_EQ(bar.format(), QStringLiteral("%p%"));
        bar.setRange(c.minimum, c.maximum);
        bar.setValue(c.value);
        if (c.format)
            bar.setFormat(QString::fromLatin1(c.format));
        EXPECT_EQ(bar.text(), QString::fromLatin1(c.text));
    }
}

TEST(KXProgressBar, ValueIsBoundedToTheRange) {
    KXProgressBar bar;
    // No range has been set, so the bounds of 0 and 100 are the defaults.
    bar.setValue(150);
    EXPECT_EQ(bar.value(), 100);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), 0);
    bar.setRange(10, 5);
    bar.setValue(7);
    EXPECT_EQ(bar.value(), 10) << "the minimum wins when the range is crossed";
}

TEST(KXProgressBar, FormatFollowsTheStyleInForce) {
    // Declaration order matters: locals are destroyed in reverse, so the bar goes before its
    // parent and the style outlives both.
    KXStyle translated;
    translated.progressFormat = QStringLiteral("Total Progress: %p%");
    KXView root;
    root.setStyle(&translated);
    KXProgressBar bar(&root);
    EXPECT_EQ(bar.format(), QStringLiteral("Total Progress: %p%"));
}

TEST(KXProgressBar, FillCoversItsShareOfTheInnerWidthAndNoMore) {
    KXProgressBar bar;
    bar.setFormat(QString());
    bar.setFrame(QRectF(0, 0, 202, 20));
    bar.setValue(42);
    const QRgb accent = qRgb(0xD7, 0x17, 0x2F);
    // Inner width 198 from x 2: the fill ends at 2 + 83.16.
    QImage image = renderView(&bar);
    EXPECT_EQ(image.pixel(80, 10), accent);
    EXPECT_EQ(image.pixel(88, 10), qRgb(255, 255, 255));

    // A value left above a narrowed range fills the bar only to its end.
    bar.setValue(100);
    bar.setRange(0, 50);
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0);
    image = renderView(&bar, Qt::blue);
    // The inner area ends at 2 + 198 = 200. x 198 is therefore still filled, while x 200 must stay
    // free even though 100 of 50 would be twice the width.
    EXPECT_EQ(image.pixel(198, 10), accent);
    EXPECT_NE(image.pixel(200, 10), accent);
}
