<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>No</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>About Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Select Color</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>This will clear all thumbnail images currently loaded. The original image files on your computer will not be affected. Are you sure you want to continue?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>Clear All Images?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>This information will be permanently embedded into your exported images. You are responsible for the accuracy of this information.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>You’ve exceeded your 1,000 monthly content credential signings.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>For more signings, contact </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>Korvix support</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>Content credentials cannot be enabled without a name and website. The feature has been disabled.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Incomplete Credentials</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Content credentials are incomplete. Would you like to set them up now?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Incomplete Credentials</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Click below to learn more about </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> &amp; the </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>Content Credentials</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Lock information</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Name / Company Name</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Enter Name Here</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Content Credentials</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Website / Profile Page</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Enter Website Here</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Export color space</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Select the color space for image processing and export. Images will be converted to this color space from their original.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Export rendering intent</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>If the color space changes, select the rendering intent used for processing and export.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Export Settings</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>One or more images can not be found.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>All cached data has been removed.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Cache Cleared</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Select the background color of the viewing window.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Clean up</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Preview Image Resolution</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Reduces the resolution of the images in the preview window for easier processing on slower systems. This does not change the resolution of the processed image during export.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Camera Raw Default Working Space</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Applying color transformations...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Export Cancelled</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>Color transformation failed.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Export Complete</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>Could not load image data.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Embedding credentials...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>%1 files:</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>Failed to save image file.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Preparing image...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Saving image...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>Content credentials cannot be signed: an address set up for signing in this installation cannot be used. Turn off Embed Content Credentials to export without them.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>Content credentials cannot be signed: the signing service’s certificate is not valid at this time. Try again once the service has renewed it, or turn off Embed Content Credentials to export without them.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>Content credentials cannot be signed: this installation’s configuration holds the signing service’s secrets and other users of this computer can read it. Make it readable by you alone (chmod 600), or turn off Embed Content Credentials to export without them.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>Content credentials cannot be signed: no signing service is set up for this installation. Turn off Embed Content Credentials to export without them.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>Content credentials cannot be signed: the signing service’s certificate could not be obtained. Check the connection and try again, or turn off Embed Content Credentials to export without them.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Total Progress: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1 succeeded, %2 failed</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1 file(s) succeeded</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Total Progress: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>About Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Contact support</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>File</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>How does it work?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>The list of images is full: it holds at most %1 images, fewer when their file paths are long.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>The list of images could not be read, so it starts empty. The file as it was has been kept as:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Some entries in the list of images were damaged. They have been repaired where possible, and the file as it was has been kept as:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>The list of images could not be saved (the disk may be full or write-protected). Saving will be tried again at the next change.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Enter text here...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>The file is no longer where it was when it was added.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>One or more files can not be opened</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>One or more image(s) can not be opened</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru cannot open its data folder: the lock file there is not one it can use (a folder, a link, a special file, or a file it may not read or change). Remove it, and then open Vistrel Duru again:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru is already running but does not respond. Wait until it responds, or end it, and then open Vistrel Duru again.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>This file could not be read and could not be moved aside. It is left as it is, and no changes will be saved to it until the next start:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>No Profile</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>The profile cache cannot be written: %1 Images are still shown and exported through their own profiles, which are kept in memory instead.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>the disk refused the file.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>The settings could not be read and are back to their defaults. The file as it was has been kept as:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>The settings could not be saved (the disk may be full or write-protected). Saving will be tried again at the next change.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(what was dropped)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>The drop named its files in a form that cannot be read as file names.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Mobile</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Other Profiles</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Printer Profiles</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Absolute Colorimetric</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Perceptual</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Relative Colorimetric</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Same as preview</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Embed Content Credentials</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>This feature embeds a secure, tamper-evident record of the image's origin and edit history directly into the file, using the C2PA standard.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Export all</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Export settings</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Select Export Folder</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Set folder</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Color gamut warning</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Preview Rendering Intent</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Determines how colors are converted from the original image's color space to the preview color space. 'Perceptual' is best for photos, preserving the visual relationship between colors. 'Relative Colorimetric' is best for accuracy, mapping colors identically if they are in-gamut.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Original image</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Preview image</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Drop files here</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Drag files into the box below or click to browse.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Select Images</translation>
    </message>
</context>
</TS>
