#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class KXDialogContentView;
class QWidget;

// Answers the dialogs the code under test presents, without a window or a nested modal loop, for as long as it
// lives. Each presentation is recorded (class, window title, heading, body) and answered by the next queued answer,
// or by the handler; with neither, the dialog is closed as its window's close button would (present gives false).
class DialogResponder {
public:
    enum class Answer { Accept, Reject, Close };

    struct Presented {
        QString className;   // the dialog view's class, e.g. "InfoDialog"
        QString windowTitle; // the title given to present()
        QString heading;     // the title label inside the frame, empty for an untitled frame
        QString body;        // every other text of the dialog's labels, in tree order, one per line
        QWidget* parent = nullptr;
    };

    // Free to change the dialog (type into its fields, click its buttons) and to call accept() or reject().
    using Handler = std::function<void(KXDialogContentView* view, const Presented& presented)>;

    DialogResponder();
    ~DialogResponder();
    DialogResponder(const DialogResponder&) = delete;
    DialogResponder& operator=(const DialogResponder&) = delete;

    void queue(Answer answer);
    void setHandler(Handler handler);
    // Lets queued signals and timers run while a dialog is "open", as the real non-blocking dialog does; with it,
    // a dialog presented while another is open shows up as a nesting depth above 1.
    void setProcessEventsWhileOpen(bool process);

    QList<Presented> presented;
    int maximumDepth = 0;

    // The texts of every label in a view tree (KXLabel, QLabel hosted in a widget view), in tree order.
    static QStringList labelTexts(const KXDialogContentView* view);
    // The texts of the dialog's buttons (KXButton), in tree order: for a dialog frame, its action row left to right.
    static QStringList buttonTexts(const KXDialogContentView* view);
    // Clicks the first button whose text is `text` as the user would (a left press and release at its centre), after
    // laying the dialog out at the size its window would get; false when there is no such button or it is disabled.
    static bool clickButton(KXDialogContentView* view, const QString& text);

private:
    void respond(KXDialogContentView* view, QWidget* parent, const QString& title);

    QList<Answer> answers;
    Handler handler;
    bool processEvents = false;
    int depth = 0;
};
