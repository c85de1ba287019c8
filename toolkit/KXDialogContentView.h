#pragma once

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

protected:
    KXDialog* dialog = nullptr;
    bool result = false;
    bool blocking = false;

private:
    void finish(bool accepted);
};
