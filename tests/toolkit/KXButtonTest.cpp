/*
 * Drives KXButton with synthetic mouse events sent straight to its backing widget, then reads the
 * outcome from rendered pixels, signal counts and size properties. No window is shown, so each
 * test gives the button a frame itself before it paints or aims at a position. The colour tests
 * sample one background pixel per state, the click tests replay short event sequences. The last
 * test paints a KXIconPainter icon into an image without a button.
 */
#include "KXButton.h"
#include "KXIconPainter.h"
#include "ToolkitTestSupport.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Enter and Leave need event classes of their own; whatever else comes in is sent as a mouse
// event. Only a press reports its button as held: on a release the button is already up, so the
// held set is empty, as Qt delivers it.
void send(KXView* view, QEvent::Type type, QPointF pos = {10, 10}, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* w = view->backingWidget;
    if (type == QEvent::Enter) {
        QEnterEvent event(pos, w->mapToGlobal(pos), w->mapToGlobal(pos));
        QCoreApplication::sendEvent(w, &event);
    } else if (type == QEvent::Leave) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    } else {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }
}

// The button as shown. Buttons with a drop shadow paint only through grab(), which applies the effect.
QImage grabbed(KXButton& button) {
    return button.backingWidget->graphicsEffect() ? button.backingWidget->grab().toImage()
                                                  : renderView(&button, Qt::blue);
}

// A pixel of the background away from the text (the text is centred).
QRgb backgroundPixel(KXButton& button) {
    return grabbed(button).pixel(4, 4);
}

} // namespace

// The states build on each other: the press is sent while the button is still hovered, which is
// what lets it show that pressed takes precedence. The release comes before disabling, so the last
// image is taken with no button held.
TEST(KXButton, PrimaryColoursFollowTheState) {
    KXButton button(QStringLiteral("Go"), KXButton::Primary);
    button.setFrame(QRectF(0, 0, 100, 32));
    EXPECT_EQ(backgroundPixel(button), qRgb(0xD7, 0x17, 0x2F));
    send(&button, QEvent::Enter);
    EXPECT_EQ(backgroundPixel(button), qRgb(0xEF, 0x65, 0x77));
    send(&button, QEvent::MouseButtonPress);
    EXPECT_EQ(backgroundPixel(button), qRgb(0xA6, 0x11, 0x21)) << "pressed wins over hover";
    send(&button, QEvent::MouseButtonRelease);
    button.setEnabled(false);
    const QImage disabled = grabbed(button);
    EXPECT_EQ(disabled.pixel(4, 4), qRgb(0xdc, 0xdc, 0xdc));
    // The caption is darker than the #dcdcdc background, so the lowest red value in the image is
    // that of the text.
    EXPECT_EQ(darkestRed(disabled), 0xab) << "disabled text is #ababab";
}

TEST(KXButton, FlatStylesPaintTransparentUntilHovered) {
    for (auto style : {KXButton::Text, KXButton::Plain}) {
        KXButton button(QStringLiteral("Flat"), style);
        button.setFrame(QRectF(0, 0, 100, 32));
        // Blue is the colour renderView() was given as backdrop, so seeing it unchanged means that
        // nothing was painted there.
        EXPECT_EQ(backgroundPixel(button), qRgb(0, 0, 255));
        send(&button, QEvent::Enter);
        // Black at alpha 0x0F over blue.
        const QRgb hovered = backgroundPixel(button);
        EXPECT_EQ(qRed(hovered), 0);
        // Black at alpha 15 leaves 255 * (1 - 15 / 255) = 240 of the blue; the tolerance of 1
        // allows for rounding in the blend.
        EXPECT_NEAR(qBlue(hovered), 255 - 15, 1);
    }
}

TEST(KXButton, SecondaryBorderCoversTheOuterTwoPixels) {
    KXButton button(QStringLiteral("Edge"), KXButton::Secondary);
    button.setFrame(QRectF(0, 0, 100, 32));
    const QImage image = grabbed(button);
    const QRgb accent = qRgb(0xD7, 0x17, 0x2F);
    // In a frame 100 wide, columns 0 and 1 are the left border and 98 and 99 the right one; column
    // 2 is already the white inside. Row 16 is halfway down, clear of the corners.
    for (int x : {0, 1, 98, 99})
        EXPECT_EQ(image.pixel(x, 16), accent) << x;
    EXPECT_EQ(image.pixel(2, 16), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(50, 1), accent);
    EXPECT_EQ(image.pixel(50, 30), accent);
}

TEST(KXButton, ClickNeedsPressAndReleaseInside) {
    struct Step {
        QEvent::Type type;
        QPointF pos;
        Qt::MouseButton button;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
    };
    // The frame is 100 wide, so x = 150 lies outside it while y stays within its height.
    const QPointF in(10, 10), out(150, 10);
    const Case cases[] = {
        {"press and release inside",
         {{QEvent::MouseButtonPress, in, Qt::LeftButton}, {QEvent::MouseButtonRelease, in, Qt::LeftButton}},
         1},
        {"release outside",
         {{QEvent::MouseButtonPress, in, Qt::LeftButton}, {QEvent::MouseButtonRelease, out, Qt::LeftButton}},
         0},
        {"leave and come back",
         {{QEvent::MouseButtonPress, in, Qt::LeftButton},
          {QEvent::Leave, in, Qt::LeftButton},
          {QEvent::Enter, in, Qt::LeftButton},
          {QEvent::MouseButtonRelease, in, Qt::LeftButton}},
         0},
        {"right button",
         {{QEvent::MouseButtonPress, in, Qt::RightButton}, {QEvent::MouseButtonRelease, in, Qt::RightButton}},
         0},
        {"release without press", {{QEvent::MouseButtonRelease, in, Qt::LeftButton}}, 0},
    };
    // A new button for each case keeps a press left over from one sequence out of the next.
    // Leaving with the button down cancels the press for good: coming back and releasing inside
    // gives no click. Whatever the sequence, the button must not end up pressed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXButton button(QStringLiteral("Click"), KXButton::Primary);
        button.setFrame(QRectF(0, 0, 100, 32));
        QSignalSpy spy(&button, &KXButton::clicked);
        for (const Step& step : c.steps)
            send(&button, step.type, step.pos, step.button);
        EXPECT_EQ(spy.count(), c.clicks);
        EXPECT_FALSE(button.isPressed());
    }
}

TEST(KXButton, DisabledButtonIgnoresTheMouseAndKeepsItsShadow) {
    KXButton button(QStringLiteral("Off"), KXButton::Primary);
    button.setFrame(QRectF(0, 0, 100, 32));
    // Asserted before disabling, so that the check at the end proves the shadow was kept and not
    // merely that one exists.
    ASSERT_NE(button.backingWidget->graphicsEffect(), nullptr);
    button.setEnabled(false);
    QSignalSpy spy(&button, &KXButton::clicked);
    send(&button, QEvent::Enter);
    send(&button, QEvent::MouseButtonPress);
    send(&button, QEvent::MouseButtonRelease);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(button.isHovered());
    EXPECT_NE(button.backingWidget->graphicsEffect(), nullptr);
    EXPECT_EQ(button.backingWidget->cursor().shape(), Qt::ArrowCursor);
}

// Style changes are made on one button in sequence, because what a style leaves behind matters as
// much as what it sets: the 32 x 32 fixed size from Icon survives the change to Primary, while the
// shadow comes with Primary and goes again with Plain.
TEST(KXButton, StylesSetSizesAlignmentAndShadow) {
    KXButton text(QStringLiteral("Text"), KXButton::Text);
    EXPECT_EQ(text.minimumSize, QSizeF(80, 32));
    EXPECT_EQ(text.maximumSize, QSizeF(400, 32));
    EXPECT_EQ(text.backingWidget->graphicsEffect(), nullptr);
    EXPECT_EQ(KXButton(QStringLiteral("p"), KXButton::Plain).contentAlignment(), KX::Left);

    text.setStyle(KXButton::Icon);
    EXPECT_EQ(text.getEffectiveOptimalSize(), QSizeF(32, 32));
    text.setStyle(KXButton::Primary);
    EXPECT_EQ(text.fixedSize, QSizeF(32, 32)) << "leaving the icon style keeps its sizes";
    EXPECT_NE(text.backingWidget->graphicsEffect(), nullptr);
    text.setStyle(KXButton::Plain);
    EXPECT_EQ(text.backingWidget->graphicsEffect(), nullptr);
    EXPECT_EQ(text.contentAlignment(), KX::Left);

    KXButton iconOnly(QIcon(), KXButton::Primary);
    // An icon without text turns the requested Primary style into Icon.
    EXPECT_EQ(iconOnly.buttonStyle(), KXButton::Icon);
    EXPECT_EQ(iconOnly.getEffectiveOptimalSize(), QSizeF(32, 32));
}

TEST(KXButton, OptimalSizeIsBoldTextPlusPadding) {
    KXButton button(QStringLiteral("A rather long button caption"), KXButton::Primary);
    // Measured in bold, whatever weight the widget's font has; with the regular weight the
    // expected width would come out different.
    QFont bold = button.backingWidget->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    EXPECT_EQ(button.calculateOptimalSize(),
              QSizeF(metrics.horizontalAdvance(button.text()) + 10, metrics.height() + 10));
    // The height in effect is 32 whatever the font's metrics give, unlike the calculated one
    // above.
    EXPECT_EQ(button.getEffectiveOptimalSize().height(), 32);

    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    // The icon counts as 24 x 24 although its pixmap is 8 x 8. The width adds the text, 24 for the
    // icon, 5 between them and 10 of padding; the height takes the taller of text and icon plus
    // 10.
    KXButton plain(QIcon(pixmap), QStringLiteral("x"), KXButton::Plain);
    EXPECT_EQ(plain.calculateOptimalSize(), QSizeF(metrics.horizontalAdvance(QStringLiteral("x")) + 24 + 5 + 10,
                                                   std::max(metrics.height(), 24) + 10));
}

TEST(KXIconPainter, ChevronDownOnASixteenSquare) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    KXIconPainter::paintIcon(&painter, KXStyle::defaultStyle(), KXIconPainter::ChevronDown, QRect(0, 0, 16, 16));
    // The painter has to be finished before the image is read.
    painter.end();
    // From (3, 5) to (7, 7) to (11, 5).
    EXPECT_LT(qRed(image.pixel(7, 7)), 100);
    EXPECT_LT(qRed(image.pixel(4, 5)), 128);
    EXPECT_LT(qRed(image.pixel(10, 5)), 128);
    EXPECT_EQ(image.pixel(7, 12), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(7, 2), qRgb(255, 255, 255));

    QImage untouched(16, 16, QImage::Format_ARGB32);
    untouched.fill(Qt::white);
    QPainter other(&untouched);
    // For this type value the painter draws nothing: the darkest pixel stays at white's 255.
    KXIconPainter::paintIcon(&other, KXStyle::defaultStyle(), KXIconPainter::IconType(9), QRect(0, 0, 16, 16));
    other.end();
    EXPECT_EQ(darkestRed(untouched), 255);
}
