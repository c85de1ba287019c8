<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>Predefinito</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Dettagli</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Errore</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Informazioni</translation>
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
        <translation>Salva</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Avviso</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>Informazioni su Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Seleziona colore</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>Verranno rimosse tutte le miniature attualmente caricate. I file di immagine originali sul computer non verranno modificati. Continuare?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>Rimuovere tutte le immagini?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Conferma</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>Queste informazioni verranno incorporate in modo permanente nelle immagini esportate. L’utente è responsabile della loro correttezza.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>Hai superato le 1.000 firme mensili di credenziali di contenuto a tua disposizione.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>Per ulteriori firme, contatta </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>l’assistenza Korvix</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>Non è possibile attivare le credenziali di contenuto senza un nome e un sito web. La funzione è stata disattivata.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Credenziali incomplete</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Le credenziali di contenuto sono incomplete. Vuoi configurarle ora?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Credenziali incomplete</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Fai clic qui sotto per saperne di più su </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> e la </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>credenziali di contenuto</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Blocca informazioni</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Nome / Nome dell’azienda</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Inserisci il nome qui</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Credenziali di contenuto</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Sito web / Pagina del profilo</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Inserisci il sito web qui</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Spazio colore di esportazione</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Seleziona lo spazio colore per l’elaborazione e l’esportazione delle immagini. Le immagini verranno convertite dal loro spazio originale a questo spazio colore.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Intento di rendering per l’esportazione</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>Se lo spazio colore cambia, seleziona l’intento di rendering usato per l’elaborazione e l’esportazione.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Impostazioni di esportazione</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>Impossibile trovare una o più immagini.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>Tutti i dati nella cache sono stati rimossi.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Cache svuotata</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Sfondo</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Seleziona il colore di sfondo della finestra di visualizzazione.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Pulisci</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Risoluzione dell’immagine di anteprima</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Riduce la risoluzione delle immagini nella finestra di anteprima per semplificare l’elaborazione sui sistemi più lenti. Non modifica la risoluzione dell’immagine elaborata durante l’esportazione.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Spazio di lavoro predefinito Camera Raw</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Applicazione delle trasformazioni del colore...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Esportazione annullata</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Annullamento...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>Trasformazione del colore non riuscita.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Esportazione completata</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>Impossibile caricare i dati dell’immagine.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Incorporamento delle credenziali...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>%1 file:</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>Impossibile salvare il file immagine.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Preparazione dell’immagine...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Salvataggio dell’immagine...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>Impossibile firmare le credenziali di contenuto: un indirizzo configurato per la firma in questa installazione non è utilizzabile. Disattiva «Incorpora credenziali di contenuto» per esportare senza di esse.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>Impossibile firmare le credenziali di contenuto: il certificato del servizio di firma non è valido in questo momento. Riprova quando il servizio lo avrà rinnovato, oppure disattiva «Incorpora credenziali di contenuto» per esportare senza di esse.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>Impossibile firmare le credenziali di contenuto: la configurazione di questa installazione contiene i segreti del servizio di firma e altri utenti di questo computer possono leggerla. Rendila leggibile solo da te (chmod 600), oppure disattiva «Incorpora credenziali di contenuto» per esportare senza di esse.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>Impossibile firmare le credenziali di contenuto: nessun servizio di firma è configurato per questa installazione. Disattiva «Incorpora credenziali di contenuto» per esportare senza di esse.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>Impossibile firmare le credenziali di contenuto: non è stato possibile ottenere il certificato del servizio di firma. Controlla la connessione e riprova, oppure disattiva «Incorpora credenziali di contenuto» per esportare senza di esse.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Esporta</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Versione %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Avanzamento totale: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1 riusciti, %2 non riusciti</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1 file riusciti</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Avanzamento totale: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>Informazioni su Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Contatta l’assistenza</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>File</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Aiuto</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>Come funziona?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Apri...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>L’elenco delle immagini è pieno: può contenere al massimo %1 immagini, meno se i percorsi dei file sono lunghi.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>Non è stato possibile leggere l’elenco delle immagini, che quindi riparte vuoto. Il file così com’era è stato conservato come:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Alcune voci dell’elenco delle immagini erano danneggiate. Sono state riparate dove possibile, e il file così com’era è stato conservato come:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>Non è stato possibile salvare l’elenco delle immagini (il disco potrebbe essere pieno o protetto da scrittura). Il salvataggio verrà ritentato alla prossima modifica.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Inserisci il testo qui...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>Il file non si trova più dove si trovava quando è stato aggiunto.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>Impossibile aprire uno o più file</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>Impossibile aprire una o più immagini</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru non può aprire la sua cartella dei dati: il file di blocco che vi si trova non è utilizzabile (una cartella, un collegamento, un file speciale o un file che non può leggere o modificare). Rimuovilo, quindi apri di nuovo Vistrel Duru:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru è già in esecuzione ma non risponde. Attendi che risponda o chiudilo, quindi apri di nuovo Vistrel Duru.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>Non è stato possibile né leggere né spostare questo file. Viene lasciato così com’è, e nessuna modifica vi sarà salvata fino al prossimo avvio:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>Nessun profilo</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>Impossibile scrivere la cache dei profili: %1 Le immagini vengono comunque mostrate ed esportate con i propri profili, che vengono invece conservati in memoria.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>il disco ha rifiutato il file.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>Non è stato possibile leggere le impostazioni, che sono tornate ai valori predefiniti. Il file così com’era è stato conservato come:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>Non è stato possibile salvare le impostazioni (il disco potrebbe essere pieno o protetto da scrittura). Il salvataggio verrà ritentato alla prossima modifica.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(ciò che è stato trascinato)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>Il trascinamento indicava i file in una forma che non può essere letta come nomi di file.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Dispositivi mobili</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Altri profili</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Profili stampante</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Colorimetrico assoluto</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Percettivo</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Colorimetrico relativo</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Saturazione</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Come l’anteprima</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Incorpora credenziali di contenuto</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>Questa funzione incorpora direttamente nel file una registrazione sicura e a prova di manomissione dell’origine e della cronologia delle modifiche dell’immagine, secondo lo standard C2PA.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Esporta tutto</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Esporta</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Impostazioni di esportazione</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Seleziona cartella di esportazione</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Imposta cartella</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Avviso gamut</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Intento di rendering dell’anteprima</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Determina come i colori vengono convertiti dallo spazio colore dell’immagine originale a quello dell’anteprima. «Percettivo» è ideale per le foto, perché preserva le relazioni visive tra i colori. «Colorimetrico relativo» è ideale per la precisione, perché riproduce in modo identico i colori che rientrano nel gamut.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>Adatta alla finestra</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Immagine originale</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Immagine di anteprima</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Aggiungi</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Rimuovi tutto</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Immagini</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Sfoglia</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Trascina qui i file</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Immagini</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Trascina i file nel riquadro qui sotto o fai clic per sfogliare.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Seleziona immagini</translation>
    </message>
</context>
</TS>
