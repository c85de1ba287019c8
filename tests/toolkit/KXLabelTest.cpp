/*
 * Covers how a text label chooses its font and colour, measures and wraps its text, asks its
 * parent for a new layout and paints. Expected sizes come from font metrics of the label's own
 * font, never from fixed numbers. Changes of text take effect in a deferred pass, so those tests
 * call runPendingLayouts before they compare positions. Painting is judged by colours and ink
 * positions in a rendered image.
 */
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "ToolkitTestSupport.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <cmath>
#include <gtest/gtest.h>

namespace {
const QString kLongText = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running");
}

TEST(KXLabel, TakesFontAndColourFromTheStyleInForce) {
    KXLabel plain(QStringLiteral("x"));
    EXPECT_EQ(plain.font(), KXStyle::defaultStyle()->fonts[5]);
    EXPECT_EQ(plain.textColor(), QColor(Qt::black));

    // Must outlive the root and the label that use it, which its place ahead of both ensures.
    KXStyle style;
    style.fonts[5] = QFont(QStringLiteral("Roboto"), 20);
    style.colors[16] = QColor(Qt::blue);
    KXView root;
    root.setStyle(&style);
    KXLabel inherited(QStringLiteral("x"), &root);
    EXPECT_EQ(inherited.font().pointSize(), 20);
    EXPECT_EQ(inherited.textColor(), QColor(Qt::blue));
}

// Even in wrapping mode the optimal size describes a single line. The fractional advance is
// rounded up, for example 412.3 to 413, so the text is sure to fit.
TEST(KXLabel, OptimalSizeIsTheOneLineTextSize) {
    KXLabel label(kLongText);
    label.setLineBreakMode(KXLabel::WordWrap);
    const QFontMetrics metrics(label.font());
    EXPECT_EQ(label.calculateOptimalSize(),
              QSizeF(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(kLongText)), metrics.height()));
}

TEST(KXLabel, WrappedLabelAtItsOptimalWidthKeepsOneLine) {
    // Whole-pixel advances fall short of some texts' fractional widths; at such a width the last word would wrap.
    const QStringList texts = {QStringLiteral("Embed Content Credentials"), QStringLiteral("Export settings"),
                               QStringLiteral("Gamut warning"), kLongText};
    // The fractional part of a width differs with font size and text, so many combinations are
    // tried.
    for (const int size : {9, 10, 11, 12, 13}) {
        for (const QString& text : texts) {
            KXLabel label(text);
            label.setFont(QFont(QStringLiteral("Roboto"), size));
            label.setLineBreakMode(KXLabel::WordWrap);
            // A width of 10000 can never force a break, so an equal height means that the text
            // stayed on one line at its optimal width.
            EXPECT_EQ(label.heightForWidth(label.calculateOptimalSize().width()), label.heightForWidth(10000))
                << text.toStdString() << " at " << size << " pt";
        }
    }
}

TEST(KXLabel, WrappedLabelInAColumnGetsTheHeightOfItsLines) {
    KXStackLayoutView column(KXStackLayoutView::Vertical);
    auto* label = new KXLabel(kLongText);
    label->setLineBreakMode(KXLabel::WordWrap);
    column.addView(label);
    column.setFrame(QRectF(0, 0, 100, 400));

    const QFontMetrics metrics(label->font());
    // Measures independently of the label. The rectangle has no height of its own, so the result
    // grows with the wrapped lines.
    const auto wrapped = [&](int width) {
        return metrics.boundingRect(QRect(0, 0, width, 0), Qt::AlignLeft | Qt::TextWordWrap, kLongText).height();
    };
    ASSERT_GT(wrapped(100), metrics.height()) << "the text must need several lines at 100 px";
    // Read right after setFrame, with no pending pass run in between: giving the column a frame
    // places its views at once.
    EXPECT_EQ(label->frame.height(), wrapped(100));

    // Limits the width only, as 16777215 is the largest size Qt allows a widget. Asked for a width
    // of 100, the label must then measure at 60.
    label->maximumSize = QSizeF(60, 16777215);
    EXPECT_EQ(label->heightForWidth(100), wrapped(60));
    // Without a real difference between the two heights, the check above could pass with the limit
    // ignored.
    EXPECT_GT(wrapped(60), wrapped(100));
}

TEST(KXLabel, ChangingTheTextRelaysOutTheStackOnTheNextPass) {
    KXStackLayoutView row(KXStackLayoutView::Horizontal);
    auto* label = new KXLabel(QStringLiteral("ab"));
    auto* after = new KXLabel(QStringLiteral("next"));
    row.addView(label);
    row.addView(after);
    row.setFrame(QRectF(0, 0, 600, 30));
    // Settles layouts still waiting from the setup, so the position noted next is final.
    runPendingLayouts();
    const double before = after->frame.x();

    label->setText(QStringLiteral("a much longer text than before"));
    runPendingLayouts();
    EXPECT_GT(after->frame.x(), before);
    // The first label starts at 0 and the row adds no spacing, so the second begins exactly where
    // the first one ends.
    EXPECT_EQ(after->frame.x(), label->frame.width());
}

TEST(KXLabel, SettingTheSameTextAsksForNothing) {
    ProbeView parent;
    auto* label = new KXLabel(QStringLiteral("same"), &parent);
    // Uses up the layout caused by creating the label, so the counts below reflect setText alone.
    runPendingLayouts();
    const int before = parent.layouts;
    label->setText(QStringLiteral("same"));
    runPendingLayouts();
    EXPECT_EQ(parent.layouts, before);
    label->setText(QStringLiteral("other"));
    runPendingLayouts();
    // Exactly one more pass proves that the counter reacts to a real change, which gives the
    // unchanged count above its meaning.
    EXPECT_EQ(parent.layouts, before + 1);
}

TEST(KXLabel, DisabledLabelPaintsInTheDisabledGrey) {
    KXLabel label(QStringLiteral("HHHH"));
    // A large, heavy font has strokes wide enough to cover whole pixels. Thin ones would only
    // yield blends with white and never the exact grey.
    label.setFont(QFont(QStringLiteral("Roboto"), 30, 900));
    // Blue has a red part of 0, so if this colour were still used when disabled, the darkest red
    // would drop to 0.
    label.setTextColor(Qt::blue);
    label.setFrame(QRectF(0, 0, 200, 60));
    label.setEnabled(false);
    const QImage image = renderView(&label);
    EXPECT_EQ(darkestRed(image), 0xab);
    bool foundGrey = false;
    // Row 30 is the middle of the height of 60, where it crosses the upright strokes of the
    // letters.
    for (int x = 0; x < image.width() && !foundGrey; ++x)
        foundGrey = image.pixel(x, 30) == qRgb(0xab, 0xab, 0xab);
    EXPECT_TRUE(foundGrey);
}

TEST(KXLabel, TruncatedLabelKeepsItsFullOptimalWidth) {
    KXLabel label(kLongText);
    label.setLineBreakMode(KXLabel::TruncateTail);
    label.setFrame(QRectF(0, 0, 80, 20));
    EXPECT_EQ(label.calculateOptimalSize().width(), QFontMetrics(label.font()).horizontalAdvance(kLongText));
    // The cut text ends before the right edge; a single-line label would run to it.
    const auto lastInkColumn = [](const QImage& image) {
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qRed(image.pixel(x, y)) < 128)
                    last = x;
        return last;
    };
    const int truncated = lastInkColumn(renderView(&label));
    label.setLineBreakMode(KXLabel::SingleLine);
    const int clipped = lastInkColumn(renderView(&label));
    EXPECT_LT(truncated, 80);
    // The last column is 79, and the margin allows for a gap between letters falling right at the
    // edge.
    EXPECT_GE(clipped, 77);
}

TEST(KXLabel, UnknownAlignmentPaintsAtTheLeft) {
    KXLabel label(QStringLiteral("left"));
    label.setFrame(QRectF(0, 0, 200, 20));
    const QImage left = renderView(&label);
    // The cast makes a value outside the named alignments, which must paint exactly like the
    // label's initial one.
    label.setAlignment(KX::ContentHorizontalAlignment(7));
    EXPECT_EQ(renderView(&label), left);
    label.setAlignment(KX::Right);
    // Shows that the alignment does affect the picture, so the equality above is not true by
    // default.
    EXPECT_NE(renderView(&label), left);
}
