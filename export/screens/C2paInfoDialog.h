#pragma once

#include "KXDialogBaseView.h"

class QLabel;

// A short text about content credentials with two links to pages about them. The links carry link keys, not
// addresses: a click hands the key to the application's link opener, and Qt itself follows nothing.
class C2paInfoDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    C2paInfoDialog();

    // Hosted by a child widget view, which owns it.
    QLabel* textLabel = nullptr;

public slots:
    void onLinkClicked(const QString& link);
    void closeDialog();
};
