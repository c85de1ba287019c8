/*
 * Lets the user edit the stored settings and empty the cache from one modal dialog. The
 * constructor fills the controls from the settings service; the dropdowns are read back only by
 * saveAndClose, while the colour control works on the service's own field, so leaving without
 * saving has to reload the file. Every way out passes through present, which uses answered to tell
 * a button from a closed window. Cleaning runs beside this: clearAllCache starts it and disables
 * its button, and onCacheCleaned undoes that when the cleaner signals its end.
 */
#include "SettingsDialog.h"

#include "AppConfig.h"
#include "CacheCleaner.h"
#include "Global.h"
#include "InfoDialog.h"
#include "InfoLabel.h"
#include "KXColorPickerTrigger.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXStackLayoutView.h"
#include "MiscServices.h"
#include "PreviewResolution.h"
#include "ProfileService.h"
#include "SettingsService.h"

#include <QVariant>
#include <QWidget>

namespace {

// Initialised with the program's other globals, before a dialog can be built. The constructor
// names it in Q_UNUSED only so that it counts as used.
const int previewResolutionMetaTypeId = qRegisterMetaType<PreviewResolution>("PreviewResolution");

// Each item carries its resolution in a QVariant: the constructor selects by that value and
// saveAndClose reads it back, so the shown text can change freely. With defaultText "Default" the
// third row reads "50% (Default)".
QList<KXDropdownItem*> resolutionItems(const QString& defaultText) {
    const struct {
        QString text;
        PreviewResolution value;
    } rows[] = {
        {QStringLiteral("100%"), PreviewResolution::Full},
        {QStringLiteral("75%"), PreviewResolution::ThreeQuarters},
        {QStringLiteral("50% (") + defaultText + QLatin1Char(')'), PreviewResolution::Half},
        {QStringLiteral("25%"), PreviewResolution::Quarter},
    };
    QList<KXDropdownItem*> items;
    for (const auto& row : rows)
        items.append(new KXDropdownItem(row.text, QVariant::fromValue(row.value), QIcon()));
    return items;
}

} // namespace

SettingsDialog::SettingsDialog()
    : KXDialogBaseView(Titled) {
    Q_UNUSED(previewResolutionMetaTypeId);
    const AppStrings& texts = AppConfig::shared()->strings;
    Global* global = Global::shared();
    setTitle(texts.dialog.settings.title);

    auto* rawLabel = new InfoLabel(texts.dialog.settings.rawDefaultWorkingSpaceLabel, this);
    contentStack->addView(rawLabel, KX::AlignFill);
    rawWorkingSpaceDropdown = new KXDropdown(KXDropdown::DefaultStyle, this);
    if (global->profileService)
        rawWorkingSpaceDropdown->setItems(global->profileService->getProfileList(ProfileListType::StandardSpaces));
    contentStack->addView(rawWorkingSpaceDropdown, KX::AlignFill);

    auto* backgroundRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    auto* backgroundLabel = new InfoLabel(texts.dialog.settings.backgroundLabel, this);
    backgroundRow->addView(backgroundLabel, KX::AlignVCenter);
    backgroundRow->addStretch(1);
    backgroundColorTrigger = new KXColorPickerTrigger(this);
    // All three sizes are set alike so that the row can neither stretch nor squeeze the swatch.
    backgroundColorTrigger->minimumSize = QSizeF(34, 34);
    backgroundColorTrigger->fixedSize = QSizeF(34, 34);
    backgroundColorTrigger->maximumSize = QSizeF(34, 34);
    backgroundRow->addView(backgroundColorTrigger, KX::AlignVCenter);
    contentStack->addView(backgroundRow, KX::AlignFill);

    auto* resolutionLabel = new InfoLabel(texts.dialog.settings.previewImageResolutionLabel, this);
    contentStack->addView(resolutionLabel, KX::AlignFill);
    previewResolutionDropdown = new KXDropdown(KXDropdown::DefaultStyle, this);
    previewResolutionDropdown->setItems(resolutionItems(texts.common.defaultStr));
    contentStack->addView(previewResolutionDropdown, KX::AlignFill);

    cleanUpButton = new KXButton(texts.dialog.settings.cleanUpButton, KXButton::Secondary, this);
    buttonRow->addView(cleanUpButton);
    buttonRow->addStretch(1);
    KXButton* cancelButton = addActionButton(texts.common.cancel, KXButton::Secondary);
    KXButton* saveButton = addActionButton(texts.common.save, KXButton::Primary);

    // Runs after both dropdowns have their items, so that there is something for the stored values
    // to select.
    if (SettingsService* settings = global->settingsService) {
        // The control gets the address of the service's own colour, not a copy. This is why
        // saveAndClose has no line for the colour, and why abandoning the dialog must call load.
        backgroundColorTrigger->setColorPointer(&settings->backgroundColor);
        rawWorkingSpaceDropdown->setSelectedData(QVariant::fromValue(settings->defaultRawColorSpace()));
        previewResolutionDropdown->setSelectedData(QVariant::fromValue(settings->previewImageResolution()));
    }

    connect(cancelButton, &KXButton::clicked, this, &SettingsDialog::cancelAndRestore);
    connect(saveButton, &KXButton::clicked, this, &SettingsDialog::saveAndClose);
    connect(cleanUpButton, &KXButton::clicked, this, &SettingsDialog::clearAllCache);
    cacheCleaner = new CacheCleaner(this);
    connect(cacheCleaner, &CacheCleaner::finished, this, &SettingsDialog::onCacheCleaned);
    // The working space has no help text of its own: its label says it all.
    connect(rawLabel, &InfoLabel::infoClicked, this,
            [this, &texts] { showHelp(texts.dialog.settings.rawDefaultWorkingSpaceLabel); });
    // texts refers to the strings of the shared configuration, not to a local of this constructor,
    // so the lambdas can still use it after the constructor has returned.
    connect(backgroundLabel, &InfoLabel::infoClicked, this,
            [this, &texts] { showHelp(texts.dialog.settings.backgroundTooltip); });
    connect(resolutionLabel, &InfoLabel::infoClicked, this,
            [this, &texts] { showHelp(texts.dialog.settings.previewImageResolutionTooltip); });
}

bool SettingsDialog::present(QWidget* parent, const QString& title) {
    // Cleared on each showing, or an answer from an earlier one would make a closed window look
    // like a pressed button.
    answered = false;
    const bool accepted = KXDialogBaseView::present(parent, title);
    // Closed by its window's button: like Cancel, so that a background colour picked meanwhile does not stay in
    // the settings unsaved, to be written by whatever saves next.
    if (!answered)
        if (SettingsService* settings = Global::shared()->settingsService)
            settings->load();
    return accepted;
}

// The window that the help and the notice are presented over; null when this dialog has no backing
// widget.
QWidget* SettingsDialog::dialogWindow() const {
    return backingWidget ? backingWidget->window() : nullptr;
}

void SettingsDialog::showHelp(const QString& body) {
    const QString title = AppConfig::shared()->strings.common.details;
    InfoDialog help;
    help.setInfo(title, body);
    help.present(dialogWindow(), title);
}

// Sets answered before accept ends the dialog; otherwise present would take it for a closed window
// and load the settings again. A dropdown with nothing selected leaves its setting as it was.
void SettingsDialog::saveAndClose() {
    answered = true;
    if (SettingsService* settings = Global::shared()->settingsService) {
        if (const KXDropdownItem* item = rawWorkingSpaceDropdown->selectedItem())
            settings->setDefaultRawColorSpace(item->variant().value<ProfileData>());
        if (const KXDropdownItem* item = previewResolutionDropdown->selectedItem())
            settings->setPreviewImageResolution(item->variant().value<PreviewResolution>());
        // One save after both setters writes the two choices and the colour together.
        settings->save();
    }
    accept();
}

// Reloads here rather than leaving it to present, which skips its own load once answered is set.
void SettingsDialog::cancelAndRestore() {
    answered = true;
    if (SettingsService* settings = Global::shared()->settingsService)
        settings->load();
    reject();
}

// Starts the cleaning and returns at once; onCacheCleaned does the rest. The kept folders are
// settled here, before the start, so an export state set later does not change a cleaning already
// under way.
void SettingsDialog::clearAllCache() {
    const QString cache = MiscServices::vistrelLocation(VT_Cache);
    // Kept: the profile cache holds the embedded profiles of the images on screen and of every export in flight,
    // which cannot be written again without reading those images anew; while an export runs, its working files.
    QStringList kept{MiscServices::vistrelLocation(VT_Profiles)};
    if (exportRunning)
        kept.append(MiscServices::vistrelLocation(VT_Export));
    // Deleting tens of thousands of thumbnails takes seconds: the dialog answers meanwhile, its Clean up button
    // standing greyed until the notice says the cache is cleared.
    if (!cacheCleaner->start(cache, kept))
        return;
    // Done only after a successful start: the finished signal is what enables the button again, so
    // disabling it when start refuses could leave it grey.
    cleanUpButton->setEnabled(false);
    if (backingWidget)
        backingWidget->setCursor(Qt::BusyCursor);
}

// Restores the button and the cursor before the notice, because present returns only once the
// notice is closed.
void SettingsDialog::onCacheCleaned() {
    cleanUpButton->setEnabled(true);
    if (backingWidget)
        backingWidget->unsetCursor();
    const auto& cleared = AppConfig::shared()->strings.dialog.info.cacheCleared;
    InfoDialog notice;
    notice.setInfo(cleared.title, cleared.body);
    notice.present(dialogWindow(), cleared.title);
}
