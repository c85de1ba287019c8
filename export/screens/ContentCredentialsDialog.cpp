/*
 * Shows the stored author data in two text fields and a lock switch, and writes it back on Save.
 * The constructor fills the controls from the settings first and connects them afterwards. Editing
 * changes only the controls, so Cancel has nothing to undo. saveAndClose copies all three values
 * into the shared settings object, lets CredentialsCheck decide whether credentials may stay on,
 * and then saves.
 */
#include "ContentCredentialsDialog.h"

#include "AppConfig.h"
#include "C2paInfoDialog.h"
#include "CredentialsCheck.h"
#include "Global.h"
#include "InfoLabel.h"
#include "KXLabel.h"
#include "KXSeparatorLine.h"
#include "KXStackLayoutView.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "SettingsService.h"

namespace {

KXTextInputControl* addField(KXStackLayoutView* stack, const QString& placeholder) {
    KXTextInputControl::Options options;
    options.placeholderText = placeholder;
    auto* field = new KXTextInputControl(options);
    stack->addView(field, KX::AlignFill);
    return field;
}

KXLabel* addLabel(KXStackLayoutView* stack, const QString& text) {
    auto* label = new KXLabel(text);
    stack->addView(label, KX::AlignFill);
    return label;
}

} // namespace

ContentCredentialsDialog::ContentCredentialsDialog()
    : KXDialogBaseView(Untitled) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& cc = texts.dialog.contentCredentials;

    titleInfoLabel = new InfoLabel(cc.title);
    titleInfoLabel->label->setFont(style()->fonts[9]);
    contentStack->addView(titleInfoLabel, KX::AlignFill);
    contentStack->addView(new KXSeparatorLine(Qt::Horizontal), KX::AlignFill);
    addLabel(contentStack, cc.body)->setLineBreakMode(KXLabel::WordWrap);
    addLabel(contentStack, cc.nameLabel);
    nameInput = addField(contentStack, cc.namePlaceholder);
    addLabel(contentStack, cc.websiteLabel);
    websiteInput = addField(contentStack, cc.websitePlaceholder);

    auto* lockRow = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    lockSwitch = new KXSwitch;
    lockRow->addView(lockSwitch, KX::AlignVCenter);
    lockRow->addSpacing(8);
    lockRow->addView(new KXLabel(cc.lockInfo), KX::AlignVCenter);
    lockRow->addStretch(1);
    contentStack->addView(lockRow, KX::AlignFill);

    buttonRow->addStretch(1);
    KXButton* cancel = addActionButton(texts.common.cancel, KXButton::Secondary);
    KXButton* save = addActionButton(texts.common.save, KXButton::Primary);

    const ContentCredentialsSettings& stored = Global::shared()->settingsService->contentCredentials;
    nameInput->setText(stored.name);
    websiteInput->setText(stored.website);
    lockSwitch->setCheckedWithoutAnimation(stored.locked);
    // Called by hand because the switch is not connected yet; without it, fields stored as locked
    // would open editable.
    updateLockState(stored.locked);

    connect(lockSwitch, &KXSwitch::toggled, this, &ContentCredentialsDialog::updateLockState);
    connect(save, &KXButton::clicked, this, &ContentCredentialsDialog::saveAndClose);
    connect(cancel, &KXButton::clicked, this, &KXDialogContentView::reject);
    connect(titleInfoLabel, &InfoLabel::infoClicked, this, &ContentCredentialsDialog::onInfoButtonClicked);
}

// Locking only disables the two fields. Their text stays and is still saved, and the switch itself
// remains usable, so the user can unlock them again.
void ContentCredentialsDialog::updateLockState(bool locked) {
    nameInput->setEnabled(!locked);
    websiteInput->setEnabled(!locked);
}

void ContentCredentialsDialog::saveAndClose() {
    SettingsService* settings = Global::shared()->settingsService;
    ContentCredentialsSettings& s = settings->contentCredentials;
    // Stored as typed: what the user entered is theirs, blanks included.
    s.name = nameInput->text();
    s.website = websiteInput->text();
    s.locked = lockSwitch->isChecked();
    // With credentials on and the website left blank, the user gets the message, enabled is
    // cleared and the rest is saved as typed. If they were off already, there is nothing to
    // announce and the dialog just saves.
    if (!CredentialsCheck::isComplete(s)) {
        // Asked before the flag is cleared, as afterwards it could no longer tell whether
        // credentials had been on.
        if (s.enabled)
            CredentialsCheck::showCannotEnable(ownWindow());
        s.enabled = false;
    }
    // Comes last so that the stored settings include a cleared enabled flag.
    settings->save();
    accept();
}

void ContentCredentialsDialog::onInfoButtonClicked() {
    // Lives on the stack, so the info dialog exists only until present() returns.
    C2paInfoDialog info;
    info.present(ownWindow(), AppConfig::shared()->strings.common.details);
}

// Null when there is no backing widget; the dialogs opened from here are then presented without a
// parent.
QWidget* ContentCredentialsDialog::ownWindow() const {
    return backingWidget ? backingWidget->window() : nullptr;
}
