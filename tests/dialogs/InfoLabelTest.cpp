/*
 * Checks how InfoLabel lays out a text and an 18-pixel info button, 8 pixels apart, and how it
 * passes on the button's click. Expected text sizes are measured with the label's own font, so the
 * checks hold for whatever font is installed. A view must get its frame before the frames of its
 * parts are compared.
 */
#include "InfoLabel.h"
#include "KXButton.h"
#include "KXLabel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The height of 9999 leaves only the width to limit the text, so the result is the block that word
// wrapping needs.
QRect wrapped(const InfoLabel& view, int width) {
    return QFontMetrics(view.label->font())
        .boundingRect(QRect(0, 0, width, 9999), Qt::AlignLeft | Qt::TextWordWrap, view.label->text());
}

} // namespace

TEST(InfoLabel, ANarrowViewShowsOnlyTheButtonFillingIt) {
    InfoLabel view(QStringLiteral("Rendering intent"));
    view.setFrame(QRectF(0, 0, 26, 30)); // 26 = button 18 + gap 8: nothing left for the text
    EXPECT_EQ(view.label->frame, QRectF(0, 0, 0, 0));
    EXPECT_EQ(view.infoButton->frame, QRectF(0, 0, 26, 30));
    // With no width left for text, the button's 18 alone decides the height, although the frame
    // above is 30 high.
    EXPECT_EQ(view.heightForWidth(26), 18);
}

TEST(InfoLabel, AShortTextHasTheButtonRightBehindIt) {
    InfoLabel view(QStringLiteral("Gamut warning"));
    view.setFrame(QRectF(0, 0, 300, 30));
    const QRect text = wrapped(view, 300 - 18 - 8);
    EXPECT_EQ(view.label->frame, QRectF(0, (30 - text.height()) * 0.5, text.width(), text.height()));
    // The y of 6 centres the button: (30 - 18) / 2.
    EXPECT_EQ(view.infoButton->frame, QRectF(text.width() + 8, 6, 18, 18));
    EXPECT_LT(view.infoButton->frame.right(), 150) << "not at the view's right edge";
    const QSizeF optimal = view.getEffectiveOptimalSize();
    // The optimal width is that of the unwrapped text, whatever frame was set before.
    EXPECT_EQ(optimal.width(), QFontMetrics(view.label->font()).horizontalAdvance(view.label->text()) + 8 + 18);
    EXPECT_EQ(optimal.height(), std::max(18, QFontMetrics(view.label->font()).height()));
}

TEST(InfoLabel, ALongTextWrapsAndTheButtonFollowsItsWidestLine) {
    InfoLabel view(QStringLiteral("Default working space for camera RAW files when they are developed"));
    const int width = 200;
    const QRect text = wrapped(view, width - 26);
    ASSERT_GT(text.height(), QFontMetrics(view.label->font()).height()) << "the text needs more than one line";
    EXPECT_EQ(view.heightForWidth(width), std::max(18, text.height()));
    const double height = view.heightForWidth(width);
    view.setFrame(QRectF(0, 0, width, height));
    EXPECT_EQ(view.label->frame, QRectF(0, (int(height) - text.height()) * 0.5, text.width(), text.height()));
    EXPECT_LE(view.label->frame.width(), width - 26);
    EXPECT_EQ(view.infoButton->frame.x(), text.width() + 8);
    EXPECT_EQ(view.infoButton->frame.y(), (int(height) - 18) * 0.5) << "vertically centred on the text block";
    EXPECT_LE(view.infoButton->frame.right(), width);
}

TEST(InfoLabel, IsAtLeastAsHighAsItsButtonAlsoWithoutText) {
    InfoLabel view{QString()};
    EXPECT_GE(view.getEffectiveOptimalSize().height(), 18);
    EXPECT_GE(view.heightForWidth(300), 18);
    // A width of 5 is narrower than the button itself.
    EXPECT_GE(view.heightForWidth(5), 18);
}

TEST(InfoLabel, TheButtonsClickIsInfoClicked) {
    InfoLabel view(QStringLiteral("Rendering intent"));
    view.setFrame(QRectF(0, 0, 300, 30));
    QSignalSpy spy(&view, &InfoLabel::infoClicked);
    QWidget* button = view.infoButton->backingWidget;
    // The middle of the 18 x 18 button that the wide frame produces.
    const QPointF centre(9, 9);
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The left button is already up when a release is delivered, hence NoButton for the held
    // buttons.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    // sendEvent delivers directly, so the spy can be read without running an event loop.
    QCoreApplication::sendEvent(button, &release);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(view.infoButton->buttonStyle(), KXButton::Icon);
    EXPECT_FALSE(view.infoButton->icon().isNull());
}
