/*
 * Asks a yes-or-no question: the constructor builds the message label and both buttons once,
 * setInfo fills in the texts, and a click ends the dialog through accept or reject.
 */
#include "ConfirmationDialog.h"

#include "AppConfig.h"
#include "DialogBodyLabel.h"
#include "KXLabel.h"

ConfirmationDialog::ConfirmationDialog()
    : KXDialogBaseView(Titled) {
    // Must come before the buttons, as it also puts the stretch ahead of them.
    bodyLabel = addDialogBodyLabel(this);
    const AppStrings::Common& common = AppConfig::shared()->strings.common;
    KXButton* no = addActionButton(common.no, KXButton::Secondary);
    KXButton* yes = addActionButton(common.yes, KXButton::Primary);
    connect(yes, &KXButton::clicked, this, &ConfirmationDialog::onYesClicked);
    connect(no, &KXButton::clicked, this, &ConfirmationDialog::onNoClicked);
}

void ConfirmationDialog::setInfo(const QString& title, const QString& body) {
    setTitle(title);
    bodyLabel->setText(body);
}

void ConfirmationDialog::onYesClicked() {
    accept();
}

void ConfirmationDialog::onNoClicked() {
    reject();
}
