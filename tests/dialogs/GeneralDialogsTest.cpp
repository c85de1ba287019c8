#include "ConfirmationDialog.h"
#include "DialogResponder.h"
#include "InfoDialog.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Answers every presentation by clicking the button with this text, and remembers the buttons it saw.
struct ClickingResponder {
    explicit ClickingResponder(const QString& buttonText) {
        responder.setHandler([this, buttonText](KXDialogContentView* view, const DialogResponder::Presented&) {
            buttons = DialogResponder::buttonTexts(view);
            clicked = DialogResponder::clickButton(view, buttonText);
        });
    }
    DialogResponder responder;
    QStringList buttons;
    bool clicked = false;
};

} // namespace

TEST(ConfirmationDialog, YesIsTrueNoAndCloseAreFalse) {
    const struct {
        const char* click; // null: the window's close button
        bool expected;
    } cases[] = {{"Yes", true}, {"No", false}, {nullptr, false}};
    for (const auto& c : cases) {
        ClickingResponder answer(c.click ? QString::fromLatin1(c.click) : QString());
        ConfirmationDialog dialog;
        dialog.setInfo(QStringLiteral("Clear all images?"), QStringLiteral("Every image leaves the strip."));
        EXPECT_EQ(dialog.present(nullptr, QStringLiteral("Confirmation")), c.expected) << (c.click ? c.click : "close");
        EXPECT_EQ(answer.clicked, c.click != nullptr);
        EXPECT_EQ(answer.buttons, QStringList({QStringLiteral("No"), QStringLiteral("Yes")})) << "No left of Yes";
        ASSERT_EQ(answer.responder.presented.size(), 1);
        const DialogResponder::Presented& shown = answer.responder.presented.first();
        EXPECT_EQ(shown.className, QStringLiteral("ConfirmationDialog"));
        EXPECT_EQ(shown.windowTitle, QStringLiteral("Confirmation"));
        EXPECT_EQ(shown.heading, QStringLiteral("Clear all images?"));
        EXPECT_EQ(shown.body, QStringLiteral("Every image leaves the strip."));
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ConfirmationDialog, YesIsThePrimaryButtonAtTheRightEnd) {
    ConfirmationDialog dialog;
    dialog.setInfo(QStringLiteral("Title"), QStringLiteral("Body"));
    dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));
    QList<KXButton*> buttons;
    for (KXView* view : dialog.buttonRow->subviews)
        if (auto* button = qobject_cast<KXButton*>(view))
            buttons.append(button);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->buttonStyle(), KXButton::Secondary);
    EXPECT_EQ(buttons[1]->buttonStyle(), KXButton::Primary);
    // The stretch in front pushes both buttons to the right: Yes ends at the row's right margin (20).
    EXPECT_NEAR(buttons[1]->frame.right(), dialog.buttonRow->frame.width() - 20, 0.5);
    EXPECT_LT(buttons[0]->frame.right(), buttons[1]->frame.left());
    EXPECT_GE(buttons[0]->frame.width(), 100) << "dialog buttons keep their minimum width";
}

TEST(InfoDialog, OkAcceptsAndAnEmptyBodyStillShowsTitleAndButton) {
    ClickingResponder answer(QStringLiteral("OK"));
    InfoDialog dialog;
    dialog.setInfo(QStringLiteral("Cache cleared"), QString());
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Information")));
    EXPECT_TRUE(answer.clicked);
    EXPECT_EQ(answer.buttons, QStringList({QStringLiteral("OK")}));
    ASSERT_EQ(answer.responder.presented.size(), 1);
    EXPECT_EQ(answer.responder.presented[0].className, QStringLiteral("InfoDialog"));
    EXPECT_EQ(answer.responder.presented[0].heading, QStringLiteral("Cache cleared"));
    EXPECT_TRUE(answer.responder.presented[0].body.isEmpty());
    EXPECT_EQ(dialog.getEffectiveOptimalSize().width(), 450);
    EXPECT_GT(dialog.titleLabel->frame.height(), 0);
}

TEST(InfoDialog, LongBodyWrapsAcrossTheWholeWidthAndGrowsTheDialog) {
    InfoDialog shortDialog;
    shortDialog.setInfo(QStringLiteral("Error"), QStringLiteral("One line."));
    InfoDialog longDialog;
    const QString body = QStringLiteral("The file could not be opened because it is not an image this application "
                                        "can read. Choose another file, or convert this one to TIFF or PNG first, "
                                        "then drop it on the window again.");
    longDialog.setInfo(QStringLiteral("Error"), body);
    const QSizeF shortSize = shortDialog.getEffectiveOptimalSize();
    const QSizeF longSize = longDialog.getEffectiveOptimalSize();
    EXPECT_EQ(longSize.width(), 450) << "the width never grows with the text";
    const double lineHeight = QFontMetrics(longDialog.bodyLabel->font()).height();
    EXPECT_GE(longSize.height() - shortSize.height(), 2 * lineHeight - 1) << "at least three lines instead of one";
    longDialog.setFrame(QRectF(QPointF(0, 0), longSize));
    EXPECT_EQ(longDialog.bodyLabel->frame.width(), 450 - 40) << "the body fills the width inside the margins";
    EXPECT_EQ(longDialog.bodyLabel->lineBreakMode(), KXLabel::WordWrap);
    EXPECT_EQ(longDialog.bodyLabel->font(), longDialog.style()->fonts[2]);
}
