#pragma once

#include "KXDialogBaseView.h"

class KXLabel;

// A title, a word-wrapped message and one OK button: warnings, errors, help texts and the About box.
class InfoDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    InfoDialog();

    void setInfo(const QString& title, const QString& body);

    KXLabel* bodyLabel = nullptr;

public slots:
    void closeDialog();
};
