#pragma once

#include <functional>

#include "KXView.h"

class KXDialog;

// A view that presents itself as a modal dialog and reports whether it was accepted.
class KXDialogContentView : public KXView {
    Q_OBJECT

public:
    explicit KXDialogContentView(KXView* parent = nullptr);

    // true: Qt's modal loop; false (the default): window-modal with a local event loop.
    void setBlocking(bool blocking);
    // Shows the view in a dialog titled `title` and returns once it closed: true when accept() ran.
    // Without a parent, the application's main window is the parent.
    virtual bool present(QWidget* parent, const QString& title);
    void accept();
    void reject();

    // While a hook is installed, present() runs no window and no event loop: it hands the view to the hook, which
    // answers by calling accept() or reject() (or neither, as closing the window would) before it returns. Tests
    // answer dialogs this way; an empty function removes the hook.
    using PresentHook = std::function<void(KXDialogContentView* view, QWidget* parent, const QString& title)>;
    static void setPresentHook(PresentHook hook);

protected:
    KXDialog* dialog = nullptr;
    bool result = false;
    bool blocking = false;

private:
    bool presentedByHook = false;

    void finish(bool accepted);
};
