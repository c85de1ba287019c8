#pragma once

#include "KXDialogBaseView.h"

class InfoLabel;
class KXSwitch;
class KXTextInputControl;

// Edits the author data that content credentials embed in exported files: a name, a website, and a lock that keeps
// both fields from being edited. Reads the settings when built; only Save writes them. Save never switches content
// credentials on (that is the export panel's decision), but switches them off when the data is incomplete.
class ContentCredentialsDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    ContentCredentialsDialog();

    InfoLabel* titleInfoLabel = nullptr;
    KXTextInputControl* nameInput = nullptr;
    KXTextInputControl* websiteInput = nullptr;
    KXSwitch* lockSwitch = nullptr;

public slots:
    void updateLockState(bool locked);
    void saveAndClose();
    void onInfoButtonClicked();

private:
    QWidget* ownWindow() const;
};
