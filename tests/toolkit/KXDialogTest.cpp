/*
 * Tests how a dialog view is presented in a modal window, how its boolean result comes about, and
 * the size and layout of its frame. present() returns only once the dialog has ended, so a test
 * that opens a window first queues a callback with whenShown, and that callback inspects or ends
 * the dialog from inside the presentation. Whatever is needed later is copied into locals of the
 * test while the window is open. The last test swaps the window for a hook, which is static state
 * and has to be cleared again.
 */
#include "KXDialog.h"
#include "KXDialogBaseView.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "ToolkitTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMainWindow>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `action` on the open dialog window once the presentation's loop is running.
void whenShown(std::function<void(QDialog*)> action) {
    // The timer is delivered by the event loop that present() runs, so whenShown has to be called
    // before present(). The action is captured by copy because this function has returned long
    // before the timer fires.
    QTimer::singleShot(20, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // ASSERT_NE leaves only this lambda: without a modal QDialog the failure is recorded and
        // the action is skipped, but the test itself goes on.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// A yes/no dialog whose buttons accept and reject.
class YesNoDialog : public KXDialogBaseView {
public:
    YesNoDialog() {
        setTitle(QStringLiteral("Question"));
        body = new KXLabel(QStringLiteral("Proceed?"));
        // The height test swaps in a longer text and counts on it wrapping inside the frame.
        body->setLineBreakMode(KXLabel::WordWrap);
        contentStack->addView(body);
        // The stretch comes first and takes the spare width, so both buttons end up at the right,
        // with Yes outermost because it is added last.
        buttonRow->addStretch(1);
        no = addActionButton(QStringLiteral("No"), KXButton::Secondary);
        yes = addActionButton(QStringLiteral("Yes"), KXButton::Primary);
        connect(yes, &KXButton::clicked, this, &KXDialogContentView::accept);
        connect(no, &KXButton::clicked, this, &KXDialogContentView::reject);
    }
    KXLabel* body;
    KXButton* yes;
    KXButton* no;
};

// One way to end a presentation and the result it must give. `end` receives both objects because
// the buttons belong to the view, while Escape and closing act on the window.
struct PresentCase {
    const char* name;
    bool blocking;
    std::function<void(YesNoDialog&, QDialog*)> end;
    bool accepted;
};

// Sends a real press and release to the button's widget, so the whole path from mouse event over
// the clicked signal to accept() or reject() is covered. The point (10, 10) is relative to the
// button.
void clickButton(KXButton* button) {
    QTest::mouseClick(button->backingWidget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
}

// Only the Yes button yields true; the No button, Escape and closing the window all count as a
// rejection. Accepting, Escape and closing run in both blocking modes, as the result must not
// depend on the mode.
const PresentCase kPresentCases[] = {
    {"AcceptNonBlocking", false, [](YesNoDialog& d, QDialog*) { clickButton(d.yes); }, true},
    {"AcceptBlocking", true, [](YesNoDialog& d, QDialog*) { clickButton(d.yes); }, true},
    {"RejectButton", false, [](YesNoDialog& d, QDialog*) { clickButton(d.no); }, false},
    {"EscapeNonBlocking", false, [](YesNoDialog&, QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
    {"EscapeBlocking", true, [](YesNoDialog&, QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
    {"CloseNonBlocking", false, [](YesNoDialog&, QDialog* w) { w->close(); }, false},
    {"CloseBlocking", true, [](YesNoDialog&, QDialog* w) { w->close(); }, false},
};

class PresentCases : public testing::TestWithParam<PresentCase> {};

} // namespace

TEST_P(PresentCases, ReturnsWhetherAccepted) {
    const PresentCase& c = GetParam();
    YesNoDialog dialog;
    dialog.setBlocking(c.blocking);
    // Capturing by reference works because present() is still on the stack while the callback
    // runs, so `c` and `dialog` are alive.
    whenShown([&](QDialog* window) { c.end(dialog, window); });
    EXPECT_EQ(dialog.present(nullptr, QStringLiteral("Window title")), c.accepted);
}

// The generator turns `name` into part of the test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(KXDialogContentView, PresentCases, testing::ValuesIn(kPresentCases),
                         [](const testing::TestParamInfo<PresentCase>& info) { return info.param.name; });

TEST(KXDialogContentView, AcceptOutsideAPresentationChangesNothing) {
    YesNoDialog dialog;
    whenShown([&](QDialog*) { dialog.accept(); });
    EXPECT_TRUE(dialog.present(nullptr, QString()));
    // No window is open at this point. The stray call must not keep the next presentation from
    // opening or from returning its own result.
    dialog.reject();
    whenShown([&](QDialog*) { dialog.reject(); });
    EXPECT_FALSE(dialog.present(nullptr, QString())) << "a view can be presented again";
}

// The main window is neither shown nor passed on: with a null parent, present() has to find it by
// itself.
TEST(KXDialogContentView, WindowHasTheTitleFlagsAndTheMainWindowAsParent) {
    QMainWindow mainWindow;
    YesNoDialog dialog;
    QWidget* parent = nullptr;
    QString title;
    Qt::WindowFlags flags;
    whenShown([&](QDialog* window) {
        parent = window->parentWidget();
        title = window->windowTitle();
        flags = window->windowFlags();
        dialog.accept();
    });
    dialog.present(nullptr, QStringLiteral("Settings"));
    EXPECT_EQ(parent, &mainWindow);
    EXPECT_EQ(title, QStringLiteral("Settings"));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

TEST(KXDialogBaseView, TitledFrameIs450WideAndAsHighAsItsContent) {
    YesNoDialog dialog;
    dialog.body->setText(QStringLiteral("A body text long enough to wrap onto three lines at the width of the "
                                        "standard dialog frame, which leaves four hundred and ten pixels."));
    const QFontMetrics titleMetrics(dialog.titleLabel->font());
    const QFontMetrics bodyMetrics(dialog.body->font());
    // A rectangle of height 0 with word wrap makes Qt measure how high the text gets at a width of
    // 410, which is 450 less 20 on each side.
    const int titleHeight = titleMetrics.boundingRect(QRect(0, 0, 410, 0), Qt::TextWordWrap, "Question").height();
    const int bodyHeight =
        bodyMetrics.boundingRect(QRect(0, 0, 410, 0), Qt::TextWordWrap, dialog.body->text()).height();
    // Guards the premise: a body that fits on one line would not show that the frame grows with
    // wrapped text.
    ASSERT_GE(bodyHeight, 2 * bodyMetrics.height());
    // The parts are added from top to bottom. The fixed ones come to 121, so a title of 16 and a
    // body of 48 would give a height of 185.
    const double expected = 15 + titleHeight + 15 + 2 + 15 + bodyHeight + 15 + 2 + 10 + 32 + 15;
    EXPECT_EQ(dialog.calculateOptimalSize(), QSizeF(450, expected));

    QSize windowSize;
    QRectF yesFrame;
    whenShown([&](QDialog* window) {
        windowSize = window->size();
        yesFrame = dialog.yes->frame;
        dialog.accept();
    });
    dialog.present(nullptr, QString());
    // The computed height is a double while a window has whole pixels, hence the rounding here and
    // for the view's frame.
    EXPECT_EQ(windowSize, QSize(450, qRound(expected)));
    EXPECT_EQ(dialog.frame.size(), QSizeF(450, qRound(expected)));
    // The buttons sit at the right, 20 from the edge.
    EXPECT_EQ(yesFrame.right(), 430);
    EXPECT_EQ(yesFrame.width(), 100);
}

TEST(KXDialogBaseView, UntitledFrameHasNoTitleOrSeparators) {
    KXDialogBaseView dialog(KXDialogBaseView::Untitled);
    EXPECT_EQ(dialog.titleLabel, nullptr);
    dialog.setTitle(QStringLiteral("ignored"));
    // Fatal on purpose, since the next lines index both entries. The ignored title must not have
    // added a third one.
    ASSERT_EQ(dialog.mainStack->items.size(), 2);
    EXPECT_EQ(dialog.mainStack->items[0].view, dialog.contentStack);
    EXPECT_EQ(dialog.mainStack->items[1].view, dialog.buttonRow);
    EXPECT_TRUE(dialog.contentStack->items.isEmpty());
    EXPECT_EQ(dialog.backingWidget->styleSheet(), QStringLiteral("background-color: #f5f5f5;"));
}

TEST(KXDialogContentView, HundredPresentationsLeaveNoWidgetsBehind) {
    QMainWindow mainWindow;
    const auto present = [] {
        auto* dialog = new YesNoDialog;
        whenShown([dialog](QDialog*) { dialog->accept(); });
        EXPECT_TRUE(dialog->present(nullptr, QStringLiteral("Again")));
        delete dialog;
        // Objects released with deleteLater() go away only when their DeferredDelete events are
        // delivered, and no event loop is running here to do that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // One round before counting, so that widgets created once and then kept are part of the
    // baseline and not taken for a leak.
    present();
    const qsizetype before = QApplication::allWidgets().size();
    for (int i = 0; i < 100; ++i)
        present();
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    EXPECT_TRUE(mainWindow.findChildren<QDialog*>().isEmpty());
}

TEST(KXDialogContentView, PresentHookAnswersWithoutAWindow) {
    struct Case {
        const char* name;
        std::function<void(YesNoDialog&)> answer;
        bool accepted;
    };
    const Case cases[] = {
        {"yes button", [](YesNoDialog& d) { clickButton(d.yes); }, true},
        {"no button", [](YesNoDialog& d) { clickButton(d.no); }, false},
        {"left open (closed)", [](YesNoDialog&) {}, false},
    };
    for (const Case& c : cases) {
        YesNoDialog dialog;
        QString seenTitle;
        // The hook runs inside present() in place of the window. Whatever it calls on the view
        // decides the result, and returning without an answer counts as a rejection.
        KXDialogContentView::setPresentHook([&](KXDialogContentView* view, QWidget*, const QString& title) {
            seenTitle = title;
            EXPECT_EQ(view, &dialog);
            c.answer(dialog);
        });
        EXPECT_EQ(dialog.present(nullptr, QStringLiteral("Asked")), c.accepted) << c.name;
        // The hook holds references to this round's locals, so it must be gone before they are.
        // Left in place, it would also answer the presentation after the loop.
        KXDialogContentView::setPresentHook({});
        EXPECT_EQ(seenTitle, QStringLiteral("Asked")) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name << ": no modal window was opened";
    }
    // Without the hook the real window is back.
    YesNoDialog dialog;
    whenShown([&](QDialog*) { clickButton(dialog.yes); });
    EXPECT_TRUE(dialog.present(nullptr, QString()));
}
