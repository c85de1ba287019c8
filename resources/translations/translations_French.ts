<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Oui</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>À propos de Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Choisir une couleur</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>Toutes les vignettes actuellement chargées seront supprimées. Les fichiers d’image originaux sur votre ordinateur ne seront pas modifiés. Voulez-vous vraiment continuer ?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>Effacer toutes les images ?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>Ces informations seront intégrées de façon permanente à vos images exportées. Vous êtes responsable de leur exactitude.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>Vous avez dépassé vos 1 000 signatures d’identifiants de contenu mensuelles.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>Pour obtenir davantage de signatures, contactez </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>l’assistance Korvix</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>Les identifiants de contenu ne peuvent pas être activés sans nom ni site web. La fonction a été désactivée.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Identifiants incomplets</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Les identifiants de contenu sont incomplets. Voulez-vous les configurer maintenant ?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Identifiants incomplets</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Cliquez ci-dessous pour en savoir plus sur les </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> et la </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>identifiants de contenu</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Verrouiller les informations</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Nom / Nom de l’entreprise</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Saisissez le nom ici</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Identifiants de contenu</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Site web / Page de profil</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Saisissez le site web ici</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Espace colorimétrique d’exportation</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Sélectionnez l’espace colorimétrique utilisé pour le traitement et l’exportation des images. Les images seront converties de leur espace d’origine vers cet espace colorimétrique.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Mode de rendu de l’exportation</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>Si l’espace colorimétrique change, sélectionnez le mode de rendu utilisé pour le traitement et l’exportation.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Réglages d’exportation</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>Une ou plusieurs images sont introuvables.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>Toutes les données en cache ont été supprimées.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Cache vidé</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Arrière-plan</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Sélectionnez la couleur d’arrière-plan de la fenêtre d’affichage.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Nettoyer</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Résolution de l’image d’aperçu</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Réduit la résolution des images dans la fenêtre d’aperçu pour faciliter le traitement sur les systèmes plus lents. La résolution de l’image traitée lors de l’exportation n’est pas modifiée.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Espace de travail par défaut Camera Raw</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Application des transformations colorimétriques...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Exportation annulée</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Annulation...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>La transformation colorimétrique a échoué.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Exportation terminée</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>Impossible de charger les données de l’image.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Intégration des identifiants...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>%1 fichiers :</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>Fichier :</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>Impossible d’enregistrer le fichier image.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Préparation de l’image...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Enregistrement de l’image...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>Impossible de signer les identifiants de contenu : une adresse configurée pour la signature dans cette installation est inutilisable. Désactivez « Intégrer les identifiants de contenu » pour exporter sans eux.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>Impossible de signer les identifiants de contenu : le certificat du service de signature n’est pas valide en ce moment. Réessayez une fois que le service l’a renouvelé, ou désactivez « Intégrer les identifiants de contenu » pour exporter sans eux.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>Impossible de signer les identifiants de contenu : la configuration de cette installation contient les secrets du service de signature et d’autres utilisateurs de cet ordinateur peuvent la lire. Rendez-la lisible par vous seul (chmod 600), ou désactivez « Intégrer les identifiants de contenu » pour exporter sans eux.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>Impossible de signer les identifiants de contenu : aucun service de signature n’est configuré pour cette installation. Désactivez « Intégrer les identifiants de contenu » pour exporter sans eux.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>Impossible de signer les identifiants de contenu : le certificat du service de signature n’a pas pu être obtenu. Vérifiez la connexion et réessayez, ou désactivez « Intégrer les identifiants de contenu » pour exporter sans eux.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Progression totale : %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1 réussi(s), %2 en échec</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1 fichier(s) réussi(s)</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Progression totale : %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>À propos de Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Contacter l’assistance</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>Comment ça marche ?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Ouvrir...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>La liste des images est pleine : elle contient au plus %1 images, moins si leurs chemins d’accès sont longs.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>La liste des images n’a pas pu être lue ; elle repart vide. Le fichier tel qu’il était a été conservé sous :
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Certaines entrées de la liste des images étaient endommagées. Elles ont été réparées dans la mesure du possible, et le fichier tel qu’il était a été conservé sous :
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>La liste des images n’a pas pu être enregistrée (le disque est peut-être plein ou protégé en écriture). L’enregistrement sera retenté à la prochaine modification.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Saisissez du texte ici...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>Le fichier n’est plus à l’endroit où il se trouvait quand il a été ajouté.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>Impossible d’ouvrir un ou plusieurs fichiers</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>Impossible d’ouvrir une ou plusieurs images</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru ne peut pas ouvrir son dossier de données : le fichier de verrou qui s’y trouve n’est pas utilisable (un dossier, un lien, un fichier spécial ou un fichier qu’il n’a pas le droit de lire ou de modifier). Supprimez-le, puis ouvrez de nouveau Vistrel Duru :
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru est déjà ouvert mais ne répond pas. Attendez qu’il réponde ou forcez-le à quitter, puis ouvrez de nouveau Vistrel Duru.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>Ce fichier n’a pu être ni lu ni mis de côté. Il est laissé tel quel, et aucune modification n’y sera enregistrée avant le prochain démarrage :
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>Aucun profil</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>Le cache des profils ne peut pas être écrit : %1 Les images sont toujours affichées et exportées avec leurs propres profils, qui sont conservés en mémoire à la place.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>le disque a refusé le fichier.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>Les réglages n’ont pas pu être lus et ont repris leurs valeurs par défaut. Le fichier tel qu’il était a été conservé sous :
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>Les réglages n’ont pas pu être enregistrés (le disque est peut-être plein ou protégé en écriture). L’enregistrement sera retenté à la prochaine modification.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(ce qui a été déposé)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>Le dépôt désignait ses fichiers sous une forme qui ne peut pas être lue comme des noms de fichiers.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Écran</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Mobile</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Autres profils</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Profils d’imprimante</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Colorimétrie absolue</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Perceptuel</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Colorimétrie relative</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Identique à l’aperçu</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Intégrer les identifiants de contenu</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>Cette fonction intègre directement dans le fichier un enregistrement sécurisé et inviolable de l’origine de l’image et de son historique de modifications, selon la norme C2PA.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Tout exporter</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Réglages d’exportation</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Choisir le dossier d’exportation</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Choisir le dossier</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Alerte de gamut</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Mode de rendu de l’aperçu</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Détermine comment les couleurs sont converties de l’espace colorimétrique de l’image originale vers celui de l’aperçu. « Perceptuel » convient le mieux aux photos, car il préserve les relations visuelles entre les couleurs. « Colorimétrie relative » privilégie l’exactitude, en reproduisant à l’identique les couleurs comprises dans le gamut.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>Ajuster à la fenêtre</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Image originale</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Image d’aperçu</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Tout effacer</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Déposez les fichiers ici</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Faites glisser des fichiers dans la zone ci-dessous ou cliquez pour parcourir.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Sélectionner des images</translation>
    </message>
</context>
</TS>
