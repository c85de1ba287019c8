#pragma once

#include "KXDialogBaseView.h"

class KXLabel;

// A title, a message and the buttons No and Yes; present() is true only for Yes. Closing the window counts as No.
class ConfirmationDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    ConfirmationDialog();

    void setInfo(const QString& title, const QString& body);

    KXLabel* bodyLabel = nullptr;

public slots:
    void onYesClicked();
    void onNoClicked();
};
