<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>Über Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Farbe auswählen</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>Dadurch werden alle derzeit geladenen Miniaturbilder entfernt. Die Originalbilddateien auf Ihrem Computer bleiben unverändert. Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>Alle Bilder entfernen?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Bestätigung</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>Diese Informationen werden dauerhaft in Ihre exportierten Bilder eingebettet. Sie sind für die Richtigkeit dieser Informationen verantwortlich.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>Sie haben Ihr monatliches Kontingent von 1.000 Signaturen für Inhaltsnachweise überschritten.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>Für weitere Signaturen wenden Sie sich an </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>den Korvix-Support</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>Inhaltsnachweise können ohne Name und Website nicht aktiviert werden. Die Funktion wurde deaktiviert.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Unvollständige Nachweise</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Die Inhaltsnachweise sind unvollständig. Möchten Sie sie jetzt einrichten?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Unvollständige Nachweise</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Klicken Sie unten, um mehr zu erfahren über </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> und die </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>Inhaltsnachweise</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Informationen sperren</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Name / Firmenname</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Namen hier eingeben</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Inhaltsnachweise</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Website / Profilseite</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Website hier eingeben</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Farbraum für den Export</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Wählen Sie den Farbraum für die Bildverarbeitung und den Export. Die Bilder werden aus ihrem ursprünglichen Farbraum in diesen Farbraum umgewandelt.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Rendering Intent für den Export</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>Wenn sich der Farbraum ändert, wählen Sie den Rendering Intent für Verarbeitung und Export.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Exporteinstellungen</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>Ein oder mehrere Bilder wurden nicht gefunden.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>Alle zwischengespeicherten Daten wurden entfernt.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Cache geleert</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Wählen Sie die Hintergrundfarbe des Anzeigefensters.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Aufräumen</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Auflösung des Vorschaubilds</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Verringert die Auflösung der Bilder im Vorschaufenster, um die Verarbeitung auf langsameren Systemen zu erleichtern. Die Auflösung des beim Export verarbeiteten Bildes ändert sich dadurch nicht.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Standard-Arbeitsfarbraum für Camera Raw</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Farbtransformationen werden angewendet...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Export abgebrochen</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Wird abgebrochen...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>Die Farbtransformation ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Export abgeschlossen</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>Die Bilddaten konnten nicht geladen werden.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Nachweise werden eingebettet...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>%1 Dateien:</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>Datei:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>Die Bilddatei konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Bild wird vorbereitet...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Bild wird gespeichert...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>Inhaltsnachweise können nicht signiert werden: Eine für das Signieren in dieser Installation eingerichtete Adresse ist nicht verwendbar. Schalten Sie „Inhaltsnachweise einbetten“ aus, um ohne sie zu exportieren.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>Inhaltsnachweise können nicht signiert werden: Das Zertifikat des Signaturdienstes ist derzeit nicht gültig. Versuchen Sie es erneut, sobald der Dienst es erneuert hat, oder schalten Sie „Inhaltsnachweise einbetten“ aus, um ohne sie zu exportieren.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>Inhaltsnachweise können nicht signiert werden: Die Konfiguration dieser Installation enthält die Geheimnisse des Signaturdienstes und ist für andere Benutzer dieses Computers lesbar. Machen Sie sie nur für sich lesbar (chmod 600), oder schalten Sie „Inhaltsnachweise einbetten“ aus, um ohne sie zu exportieren.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>Inhaltsnachweise können nicht signiert werden: Für diese Installation ist kein Signaturdienst eingerichtet. Schalten Sie „Inhaltsnachweise einbetten“ aus, um ohne sie zu exportieren.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>Inhaltsnachweise können nicht signiert werden: Das Zertifikat des Signaturdienstes konnte nicht abgerufen werden. Prüfen Sie die Verbindung und versuchen Sie es erneut, oder schalten Sie „Inhaltsnachweise einbetten“ aus, um ohne sie zu exportieren.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Gesamtfortschritt: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1 erfolgreich, %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1 Datei(en) erfolgreich</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Gesamtfortschritt: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>Über Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>Wie funktioniert es?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>Die Bilderliste ist voll: Sie fasst höchstens %1 Bilder, weniger bei langen Dateipfaden.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>Die Bilderliste konnte nicht gelesen werden und beginnt daher leer. Die Datei wurde unverändert aufbewahrt unter:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Einige Einträge der Bilderliste waren beschädigt. Sie wurden, soweit möglich, repariert, und die Datei wurde unverändert aufbewahrt unter:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>Die Bilderliste konnte nicht gespeichert werden (der Datenträger ist möglicherweise voll oder schreibgeschützt). Beim nächsten Ändern wird sie erneut gespeichert.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Text hier eingeben...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>Die Datei befindet sich nicht mehr dort, wo sie beim Hinzufügen war.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>Eine oder mehrere Dateien können nicht geöffnet werden</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>Ein oder mehrere Bilder können nicht geöffnet werden</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru kann seinen Datenordner nicht öffnen: Die Sperrdatei darin ist keine, die es verwenden kann (ein Ordner, eine Verknüpfung, eine Spezialdatei oder eine Datei, die es nicht lesen oder ändern darf). Entfernen Sie sie, und öffnen Sie Vistrel Duru dann erneut:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru läuft bereits, reagiert aber nicht. Warten Sie, bis es wieder reagiert, oder beenden Sie es, und öffnen Sie Vistrel Duru dann erneut.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>Diese Datei konnte weder gelesen noch beiseitegelegt werden. Sie bleibt unverändert, und bis zum nächsten Start werden keine Änderungen in ihr gespeichert:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>Kein Profil</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>Der Profil-Cache kann nicht geschrieben werden: %1 Bilder werden weiterhin mit ihren eigenen Profilen angezeigt und exportiert, die stattdessen im Arbeitsspeicher gehalten werden.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>der Datenträger hat die Datei abgewiesen.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>Die Einstellungen konnten nicht gelesen werden und stehen wieder auf ihren Standardwerten. Die Datei wurde unverändert aufbewahrt unter:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden (der Datenträger ist möglicherweise voll oder schreibgeschützt). Beim nächsten Ändern werden sie erneut gespeichert.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(das Abgelegte)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>Die abgelegten Dateien wurden in einer Form angegeben, die sich nicht als Dateinamen lesen lässt.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Bildschirm</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Mobilgeräte</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Andere Profile</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Druckerprofile</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Absolut farbmetrisch</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Perzeptiv</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Relativ farbmetrisch</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Wie Vorschau</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Inhaltsnachweise einbetten</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>Diese Funktion bettet mithilfe des C2PA-Standards einen sicheren, manipulationssicheren Nachweis über die Herkunft und den Bearbeitungsverlauf des Bildes direkt in die Datei ein.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Alle exportieren</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Exporteinstellungen</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Exportordner auswählen</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Ordner festlegen</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Farbumfang-Warnung</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Rendering Intent der Vorschau</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Legt fest, wie Farben aus dem Farbraum des Originalbildes in den Vorschau-Farbraum umgewandelt werden. „Perzeptiv“ eignet sich am besten für Fotos, da die visuellen Beziehungen zwischen den Farben erhalten bleiben. „Relativ farbmetrisch“ eignet sich am besten für Genauigkeit, da Farben innerhalb des Farbumfangs unverändert abgebildet werden.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Originalbild</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Vorschaubild</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Dateien hier ablegen</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Ziehen Sie Dateien in das Feld unten oder klicken Sie zum Durchsuchen.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Bilder auswählen</translation>
    </message>
</context>
</TS>
