#include "InfoDialog.h"

#include "AppConfig.h"
#include "DialogBodyLabel.h"
#include "KXLabel.h"

InfoDialog::InfoDialog()
    : KXDialogBaseView(Titled) {
    bodyLabel = addDialogBodyLabel(this);
    KXButton* ok = addActionButton(AppConfig::shared()->strings.common.ok, KXButton::Primary);
    connect(ok, &KXButton::clicked, this, &InfoDialog::closeDialog);
}

void InfoDialog::setInfo(const QString& title, const QString& body) {
    setTitle(title);
    bodyLabel->setText(body);
}

void InfoDialog::closeDialog() {
    accept();
}
