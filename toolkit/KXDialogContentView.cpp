/*
 * Runs a view as a dialog and turns accept() or reject() into the return value of present(). With
 * a hook installed the hook answers synchronously; otherwise a KXDialog runs until finish() or the
 * user closes it.
 */
#include "KXDialogContentView.h"

#include <QApplication>
#include <QMainWindow>

#include "KXDialog.h"

namespace {
KXDialogContentView::PresentHook& presentHook() {
    static KXDialogContentView::PresentHook hook;
    return hook;
}
} // namespace

void KXDialogContentView::setPresentHook(PresentHook hook) {
    presentHook() = std::move(hook);
}

KXDialogContentView::KXDialogContentView(KXView* parent)
    : KXView(parent) {}

void KXDialogContentView::setBlocking(bool value) {
    blocking = value;
}

bool KXDialogContentView::present(QWidget* parent, const QString& title) {
    // Reset on each run, so closing the window without an answer counts as rejected even after an
    // earlier accept.
    result = false;
    if (const PresentHook hook = presentHook()) {
        presentedByHook = true;
        hook(this, parent, title);
        presentedByHook = false;
        return result;
    }
    if (!parent) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (qobject_cast<QMainWindow*>(window)) {
                parent = window;
                break;
            }
        }
    }
    dialog = new KXDialog(title, this, parent, blocking);
    dialog->exec();
    delete dialog;
    dialog = nullptr;
    return result;
}

void KXDialogContentView::accept() {
    finish(true);
}

void KXDialogContentView::reject() {
    finish(false);
}

void KXDialogContentView::finish(bool accepted) {
    if (presentedByHook) {
        result = accepted;
        return;
    }
    // Answers that arrive while no dialog is running are ignored and leave the result unchanged.
    if (!dialog || !dialog->isRunning())
        return;
    result = accepted;
    dialog->close();
}
