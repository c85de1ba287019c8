/*
 * Presents small dialogs modally while a DialogResponder is alive to answer them, and checks both
 * the answer and the record it keeps. An answer comes from a handler, which sees the live view, or
 * from a queue used up in order; with neither deciding, the dialog is closed as rejected. The
 * responder has to exist before present() is called, since that call returns only once the dialog
 * has ended.
 */
#include "DialogResponder.h"
#include "KXDialogBaseView.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class NoticeDialog : public KXDialogBaseView {
    Q_OBJECT
public:
    // The title comes back as the recorded heading, the two labels as the body, joined by a line
    // break.
    NoticeDialog() {
        setTitle(QStringLiteral("Heading"));
        contentStack->addView(new KXLabel(QStringLiteral("First line")));
        contentStack->addView(new KXLabel(QStringLiteral("Second line")));
    }
};

class ChoiceDialog : public KXDialogBaseView {
    Q_OBJECT
public:
    // Keep makes present() return false and Delete makes it return true, so the result tells which
    // button was clicked.
    ChoiceDialog() {
        buttonRow->addStretch(1);
        connect(addActionButton(QStringLiteral("Keep"), KXButton::Secondary), &KXButton::clicked, this,
                &ChoiceDialog::reject);
        connect(addActionButton(QStringLiteral("Delete"), KXButton::Primary), &KXButton::clicked, this,
                &ChoiceDialog::accept);
        addActionButton(QStringLiteral("Later"), KXButton::Secondary)->setEnabled(false);
    }
};

} // namespace

TEST(DialogResponder, ClicksButtonsByTheirText) {
    DialogResponder responder;
    QStringList seen;
    QString click;
    bool clicked = false;
    // Captures by reference: changing `click` before the next present() is enough to aim the same
    // handler at another button.
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        seen = DialogResponder::buttonTexts(view);
        clicked = DialogResponder::clickButton(view, click);
    });
    ChoiceDialog dialog;
    click = QStringLiteral("Delete");
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Window")));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(seen, QStringList({QStringLiteral("Keep"), QStringLiteral("Delete"), QStringLiteral("Later")}));
    click = QStringLiteral("Keep");
    EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Window")));
    EXPECT_TRUE(clicked);
    // clickButton() returns false for both texts, and present() still comes back, with false.
    for (const char* text : {"Later", "Nowhere"}) {
        click = QString::fromLatin1(text);
        EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Window")));
        EXPECT_FALSE(clicked) << text << ": a disabled or missing button is not clicked";
    }
}

TEST(DialogResponder, RecordsEachPresentationAndAnswersInOrder) {
    DialogResponder responder;
    // Two answers for three presentations: the third finds the queue empty.
    responder.queue(DialogResponder::Answer::Accept);
    responder.queue(DialogResponder::Answer::Reject);
    NoticeDialog dialog;
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Window")));
    EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Window")));
    EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Window"))) << "nothing queued: closed";
    ASSERT_EQ(responder.presented.size(), 3);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("NoticeDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Window"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Heading"));
    EXPECT_EQ(responder.presented[0].body, QStringLiteral("First line\nSecond line"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(DialogResponder, HandlerMayAnswerAndNestingIsCounted) {
    DialogResponder responder;
    // Presenting the inner dialog enters this handler again, at depth 2. That call skips the
    // branch and accepts the inner view, after which the outer one is accepted. The record is made
    // on presentation, so the outer dialog comes first although it ends last.
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented& p) {
        if (p.windowTitle == QStringLiteral("outer")) {
            NoticeDialog inner;
            inner.present(nullptr, QStringLiteral("inner"));
        }
        view->accept();
    });
    NoticeDialog outer;
    EXPECT_TRUE(outer.present(nullptr, QStringLiteral("outer")));
    EXPECT_EQ(responder.maximumDepth, 2);
    ASSERT_EQ(responder.presented.size(), 2);
    EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("inner"));
}

#include "DialogResponderTest.moc"
