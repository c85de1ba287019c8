/*
 * Fills the nested text members of AppStrings by looking up one dotted key for each of them among
 * the translators installed in the application. Construction runs the whole pass at once, so a new
 * record is ready to read, and each lookup goes through one small helper that writes straight into
 * the member it is given. The record keeps plain string copies and no tie to the translator, so a
 * language installed later changes nothing until the pass is run again. After the lookups, one
 * text that a language may leave out is checked and emptied if it was not translated.
 */
#include "AppStrings.h"

#include <QCoreApplication>

namespace {

// The reference binds to the member itself, however deeply it is nested, so the result lands in
// place and the old text is replaced. Qt searches the installed translators, the latest first, for
// the key within this context, and hands the key back as a string when none has it; that return
// value is the whole fallback, and no error is reported. Because the key arrives here as a
// variable, Qt's lupdate tool cannot collect the keys from the calls below, so a new key has to be
// entered in the translation files by other means. Placeholders such as %1 stay in the stored
// text.
void set(QString& member, const char* key) {
    member = QCoreApplication::translate("AppStrings", key);
}

} // namespace

// Every member is already an empty string when the body starts, and the lookups then replace them.
// The translator must therefore be installed before the object is made: built earlier, the record
// would hold bare keys such as "common.ok" as its texts. AppConfig relies on the record being
// complete here, since its own constructor body copies several of these texts into its style and
// may put another text in place of the rate-limit link.
AppStrings::AppStrings() {
    populate();
}

// May be called again after a change of translator, since each text is assigned afresh and nothing
// is left from the earlier pass. Copies taken before, such as those in AppConfig's style, keep the
// old language, and a rate-limit link that AppConfig replaced goes back to the translated one. A
// new text needs its member, a line here, a translation entry and a higher count; without the line
// the member stays empty, and a mistyped key compiles and shows up as the text. The last check
// works by comparing with the key: an untranslated rateLimitBodyPart3 comes back as its own key,
// matches and becomes empty, so both spellings must stay identical.
void AppStrings::populate() {
    set(common.cancel, "common.cancel");
    set(common.defaultStr, "common.defaultStr");
    set(common.details, "common.details");
    set(common.error, "common.error");
    set(common.information, "common.information");
    set(common.no, "common.no");
    set(common.ok, "common.ok");
    set(common.save, "common.save");
    set(common.settings, "common.settings");
    set(common.warning, "common.warning");
    set(common.yes, "common.yes");
    set(dialog.about.title, "dialog.about.title");
    set(dialog.colorPicker.title, "dialog.colorPicker.title");
    set(dialog.confirmation.clearAll.body, "dialog.confirmation.clearAll.body");
    set(dialog.confirmation.clearAll.title, "dialog.confirmation.clearAll.title");
    set(dialog.confirmation.title, "dialog.confirmation.title");
    set(dialog.contentCredentials.body, "dialog.contentCredentials.body");
    set(dialog.contentCredentials.errors.rateLimitBodyPart1, "dialog.contentCredentials.errors.rateLimitBodyPart1");
    set(dialog.contentCredentials.errors.rateLimitBodyPart2, "dialog.contentCredentials.errors.rateLimitBodyPart2");
    set(dialog.contentCredentials.errors.rateLimitBodyPart3, "dialog.contentCredentials.errors.rateLimitBodyPart3");
    set(dialog.contentCredentials.errors.rateLimitLink, "dialog.contentCredentials.errors.rateLimitLink");
    set(dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body,
        "dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body");
    set(dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title,
        "dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title");
    set(dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body,
        "dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body");
    set(dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title,
        "dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title");
    set(dialog.contentCredentials.info.bodyPart1, "dialog.contentCredentials.info.bodyPart1");
    set(dialog.contentCredentials.info.bodyPart2, "dialog.contentCredentials.info.bodyPart2");
    set(dialog.contentCredentials.info.link1Text, "dialog.contentCredentials.info.link1Text");
    set(dialog.contentCredentials.info.link2Text, "dialog.contentCredentials.info.link2Text");
    set(dialog.contentCredentials.lockInfo, "dialog.contentCredentials.lockInfo");
    set(dialog.contentCredentials.nameLabel, "dialog.contentCredentials.nameLabel");
    set(dialog.contentCredentials.namePlaceholder, "dialog.contentCredentials.namePlaceholder");
    set(dialog.contentCredentials.title, "dialog.contentCredentials.title");
    set(dialog.contentCredentials.websiteLabel, "dialog.contentCredentials.websiteLabel");
    set(dialog.contentCredentials.websitePlaceholder, "dialog.contentCredentials.websitePlaceholder");
    set(dialog.exportSettings.colorSpaceLabel, "dialog.exportSettings.colorSpaceLabel");
    set(dialog.exportSettings.colorSpaceTooltip, "dialog.exportSettings.colorSpaceTooltip");
    set(dialog.exportSettings.renderingIntentLabel, "dialog.exportSettings.renderingIntentLabel");
    set(dialog.exportSettings.renderingIntentTooltip, "dialog.exportSettings.renderingIntentTooltip");
    set(dialog.exportSettings.title, "dialog.exportSettings.title");
    set(dialog.imagesMissing.imagesCantBeFound, "dialog.imagesMissing.imagesCantBeFound");
    set(dialog.info.cacheCleared.body, "dialog.info.cacheCleared.body");
    set(dialog.info.cacheCleared.title, "dialog.info.cacheCleared.title");
    set(dialog.settings.backgroundLabel, "dialog.settings.backgroundLabel");
    set(dialog.settings.backgroundTooltip, "dialog.settings.backgroundTooltip");
    set(dialog.settings.cleanUpButton, "dialog.settings.cleanUpButton");
    set(dialog.settings.previewImageResolutionLabel, "dialog.settings.previewImageResolutionLabel");
    set(dialog.settings.previewImageResolutionTooltip, "dialog.settings.previewImageResolutionTooltip");
    set(dialog.settings.rawDefaultWorkingSpaceLabel, "dialog.settings.rawDefaultWorkingSpaceLabel");
    set(dialog.settings.title, "dialog.settings.title");
    set(exportProcess.applyingColor, "exportProcess.applyingColor");
    set(exportProcess.cancelled, "exportProcess.cancelled");
    set(exportProcess.cancelling, "exportProcess.cancelling");
    set(exportProcess.colorTransformFailed, "exportProcess.colorTransformFailed");
    set(exportProcess.complete, "exportProcess.complete");
    set(exportProcess.couldNotLoad, "exportProcess.couldNotLoad");
    set(exportProcess.embedding, "exportProcess.embedding");
    set(exportProcess.failedFiles.many, "exportProcess.failedFiles.many");
    set(exportProcess.failedFiles.one, "exportProcess.failedFiles.one");
    set(exportProcess.failedToSave, "exportProcess.failedToSave");
    set(exportProcess.preparing, "exportProcess.preparing");
    set(exportProcess.saving, "exportProcess.saving");
    set(exportProcess.signingUnavailable.badAddress, "exportProcess.signingUnavailable.badAddress");
    set(exportProcess.signingUnavailable.certificateNotValid, "exportProcess.signingUnavailable.certificateNotValid");
    set(exportProcess.signingUnavailable.exposedConfiguration, "exportProcess.signingUnavailable.exposedConfiguration");
    set(exportProcess.signingUnavailable.noService, "exportProcess.signingUnavailable.noService");
    set(exportProcess.signingUnavailable.unreachable, "exportProcess.signingUnavailable.unreachable");
    set(exportProcess.title, "exportProcess.title");
    set(formats.aboutVersion, "formats.aboutVersion");
    set(formats.progressOfTotal, "formats.progressOfTotal");
    set(formats.summaryFailed, "formats.summaryFailed");
    set(formats.summarySucceeded, "formats.summarySucceeded");
    set(formats.totalProgress, "formats.totalProgress");
    set(mainWindow.menu.about, "mainWindow.menu.about");
    set(mainWindow.menu.contactSupport, "mainWindow.menu.contactSupport");
    set(mainWindow.menu.exit, "mainWindow.menu.exit");
    set(mainWindow.menu.file, "mainWindow.menu.file");
    set(mainWindow.menu.help, "mainWindow.menu.help");
    set(mainWindow.menu.howItWorks, "mainWindow.menu.howItWorks");
    set(mainWindow.menu.open, "mainWindow.menu.open");
    set(mainWindow.title, "mainWindow.title");
    set(misc.catalogueFull, "misc.catalogueFull");
    set(misc.catalogueKeptAside, "misc.catalogueKeptAside");
    set(misc.catalogueRepaired, "misc.catalogueRepaired");
    set(misc.catalogueSaveFailed, "misc.catalogueSaveFailed");
    set(misc.enterTextHere, "misc.enterTextHere");
    set(misc.fileNoLongerThere, "misc.fileNoLongerThere");
    set(misc.fileOpenError, "misc.fileOpenError");
    set(misc.imagesNotSupportedError, "misc.imagesNotSupportedError");
    set(misc.instanceLockUnusable, "misc.instanceLockUnusable");
    set(misc.instanceNotResponding, "misc.instanceNotResponding");
    set(misc.keptFileLeftInPlace, "misc.keptFileLeftInPlace");
    set(misc.noProfile, "misc.noProfile");
    set(misc.profileCacheUnwritable.body, "misc.profileCacheUnwritable.body");
    set(misc.profileCacheUnwritable.defaultReason, "misc.profileCacheUnwritable.defaultReason");
    set(misc.settingsKeptAside, "misc.settingsKeptAside");
    set(misc.settingsSaveFailed, "misc.settingsSaveFailed");
    set(misc.unreadableDrop.name, "misc.unreadableDrop.name");
    set(misc.unreadableDrop.reason, "misc.unreadableDrop.reason");
    set(misc.zoomSliderLabel, "misc.zoomSliderLabel");
    set(options.profileGroups.display, "options.profileGroups.display");
    set(options.profileGroups.mobile, "options.profileGroups.mobile");
    set(options.profileGroups.other, "options.profileGroups.other");
    set(options.profileGroups.printer, "options.profileGroups.printer");
    set(options.renderingIntents.absolute, "options.renderingIntents.absolute");
    set(options.renderingIntents.perceptual, "options.renderingIntents.perceptual");
    set(options.renderingIntents.relative, "options.renderingIntents.relative");
    set(options.renderingIntents.saturation, "options.renderingIntents.saturation");
    set(options.sameAsPreview, "options.sameAsPreview");
    set(panels.exportSettings.embedCCLabel, "panels.exportSettings.embedCCLabel");
    set(panels.exportSettings.embedCCTooltip, "panels.exportSettings.embedCCTooltip");
    set(panels.exportSettings.exportAllButton, "panels.exportSettings.exportAllButton");
    set(panels.exportSettings.exportButton, "panels.exportSettings.exportButton");
    set(panels.exportSettings.exportSettingsButton, "panels.exportSettings.exportSettingsButton");
    set(panels.exportSettings.selectExportFolder, "panels.exportSettings.selectExportFolder");
    set(panels.exportSettings.setFolderButton, "panels.exportSettings.setFolderButton");
    set(panels.previewSettings.gamutWarningLabel, "panels.previewSettings.gamutWarningLabel");
    set(panels.previewSettings.renderingIntentLabel, "panels.previewSettings.renderingIntentLabel");
    set(panels.previewSettings.renderingIntentTooltip, "panels.previewSettings.renderingIntentTooltip");
    set(panels.splitView.fitToWindowButton, "panels.splitView.fitToWindowButton");
    set(panels.splitView.originalImageLabel, "panels.splitView.originalImageLabel");
    set(panels.splitView.previewImageLabel, "panels.splitView.previewImageLabel");
    set(panels.thumbnails.addButton, "panels.thumbnails.addButton");
    set(panels.thumbnails.clearAllButton, "panels.thumbnails.clearAllButton");
    set(panels.thumbnails.imagesLabel, "panels.thumbnails.imagesLabel");
    set(panels.thumbnailsEmpty.browseButton, "panels.thumbnailsEmpty.browseButton");
    set(panels.thumbnailsEmpty.dropLabel, "panels.thumbnailsEmpty.dropLabel");
    set(panels.thumbnailsEmpty.imagesLabel, "panels.thumbnailsEmpty.imagesLabel");
    set(panels.thumbnailsEmpty.infoLabel, "panels.thumbnailsEmpty.infoLabel");
    set(panels.thumbnailsEmpty.selectImages, "panels.thumbnailsEmpty.selectImages");

    // The only optional text: the end of the rate-limit sentence after its link, which only languages whose
    // sentence goes on after the link need. Qt cannot carry an empty translation (it reads as none at all), so
    // a missing one here means "no continuation" rather than showing the key inside the sentence.
    if (dialog.contentCredentials.errors.rateLimitBodyPart3 ==
        QLatin1String("dialog.contentCredentials.errors.rateLimitBodyPart3"))
        dialog.contentCredentials.errors.rateLimitBodyPart3.clear();
}
