/*
 * Builds a rich text with two anchors and an OK button. A click on an anchor arrives in
 * onLinkClicked with the anchor's href, which is passed on to MiscServices; OK accepts the dialog.
 */
#include "C2paInfoDialog.h"

#include "AppConfig.h"
#include "KXStackLayoutView.h"
#include "KXWidgetView.h"
#include "MiscServices.h"

#include <QLabel>

C2paInfoDialog::C2paInfoDialog()
    : KXDialogBaseView(Titled) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& info = texts.dialog.contentCredentials.info;
    setTitle(texts.common.details);

    // Only the words around and inside the anchors are translated: the links look the same in every language.
    const QString linkAttribute =
        QStringLiteral("style=\"text-decoration:underline; color:%1;\"").arg(QStringLiteral("#0066CC"));
    // One arg() call fills all places in a single pass, so a percent sign followed by a digit in a
    // translated text is not taken for a place. %5 stands twice because both anchors share the
    // style.
    const QString text =
        QStringLiteral("%1<a href=\"%2\" %5>%3</a>%4<a href=\"%6\" %5>%7</a>.")
            .arg(info.bodyPart1, QLatin1String(MiscServices::linkKeyC2paMain), info.link1Text, info.bodyPart2,
                 linkAttribute, QLatin1String(MiscServices::linkKeyC2paHowItWorks), info.link2Text);

    textLabel = new QLabel(text);
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setWordWrap(true);
    textLabel->setFont(style()->fonts[2]);
    // QLabel emits linkActivated only while this is off.
    textLabel->setOpenExternalLinks(false);
    connect(textLabel, &QLabel::linkActivated, this, &C2paInfoDialog::onLinkClicked);
    contentStack->addView(new KXWidgetView(textLabel), KX::AlignFill);

    buttonRow->addStretch(1);
    KXButton* ok = addActionButton(texts.common.ok, KXButton::Primary);
    connect(ok, &KXButton::clicked, this, &C2paInfoDialog::closeDialog);
}

void C2paInfoDialog::onLinkClicked(const QString& link) {
    MiscServices::openBrowserLink(link);
}

void C2paInfoDialog::closeDialog() {
    accept();
}
