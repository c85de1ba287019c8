#include "RichTextDialog.h"

#include "AppConfig.h"
#include "KXStackLayoutView.h"
#include "KXWidgetView.h"
#include "MiscServices.h"

#include <QLabel>

RichTextDialog::RichTextDialog()
    : KXDialogBaseView(Titled) {
    textLabel = new QLabel;
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setWordWrap(true);
    textLabel->setFont(style()->fonts[2]);
    textLabel->setOpenExternalLinks(false);
    connect(textLabel, &QLabel::linkActivated, this, &RichTextDialog::onLinkClicked);
    contentStack->addView(new KXWidgetView(textLabel, this), KX::AlignFill);

    buttonRow->addStretch(1);
    KXButton* ok = addActionButton(AppConfig::shared()->strings.common.ok, KXButton::Primary);
    connect(ok, &KXButton::clicked, this, &RichTextDialog::closeDialog);
}

void RichTextDialog::setInfo(const QString& title, const QString& html) {
    setTitle(title);
    textLabel->setText(html);
}

void RichTextDialog::onLinkClicked(const QString& link) {
    MiscServices::openBrowserLink(link);
}

void RichTextDialog::closeDialog() {
    accept();
}
