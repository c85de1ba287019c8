<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Detalles</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>No</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>Acerca de Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Seleccionar color</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>Se quitarán todas las miniaturas cargadas actualmente. Los archivos de imagen originales de su ordenador no se verán afectados. ¿Seguro que desea continuar?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>¿Borrar todas las imágenes?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Confirmación</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>Esta información se incrustará de forma permanente en las imágenes exportadas. Usted es responsable de la exactitud de esta información.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>Ha superado sus 1.000 firmas mensuales de credenciales de contenido.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>Para obtener más firmas, póngase en contacto con </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>el soporte de Korvix</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>No se pueden activar las credenciales de contenido sin un nombre y un sitio web. La función se ha desactivado.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Credenciales incompletas</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Las credenciales de contenido están incompletas. ¿Desea configurarlas ahora?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Credenciales incompletas</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Haga clic a continuación para obtener más información sobre </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> y la </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>credenciales de contenido</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Bloquear información</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Nombre / Nombre de la empresa</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Introduzca el nombre aquí</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Credenciales de contenido</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Sitio web / Página de perfil</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Introduzca el sitio web aquí</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Espacio de color de exportación</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Seleccione el espacio de color para el procesamiento y la exportación de imágenes. Las imágenes se convertirán de su espacio original a este espacio de color.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Propósito de interpretación de exportación</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>Si cambia el espacio de color, seleccione el propósito de interpretación que se usará para el procesamiento y la exportación.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Ajustes de exportación</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>No se encuentran una o varias imágenes.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>Se han eliminado todos los datos en caché.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Caché borrada</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Fondo</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Seleccione el color de fondo de la ventana de visualización.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Limpiar</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Resolución de la imagen de vista previa</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Reduce la resolución de las imágenes en la ventana de vista previa para facilitar el procesamiento en sistemas más lentos. No cambia la resolución de la imagen procesada durante la exportación.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Espacio de trabajo predeterminado de Camera Raw</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Aplicando transformaciones de color...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Exportación cancelada</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Cancelando...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>Error en la transformación de color.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Exportación completada</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>No se han podido cargar los datos de la imagen.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Incrustando credenciales...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>%1 archivos:</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>Archivo:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>No se ha podido guardar el archivo de imagen.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Preparando la imagen...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Guardando la imagen...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>No se pueden firmar las credenciales de contenido: una dirección configurada para la firma en esta instalación no se puede usar. Desactive «Incrustar credenciales de contenido» para exportar sin ellas.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>No se pueden firmar las credenciales de contenido: el certificado del servicio de firma no es válido en este momento. Vuelva a intentarlo cuando el servicio lo haya renovado, o desactive «Incrustar credenciales de contenido» para exportar sin ellas.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>No se pueden firmar las credenciales de contenido: la configuración de esta instalación contiene los secretos del servicio de firma y otros usuarios de este equipo pueden leerla. Haga que solo usted pueda leerla (chmod 600), o desactive «Incrustar credenciales de contenido» para exportar sin ellas.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>No se pueden firmar las credenciales de contenido: no hay ningún servicio de firma configurado para esta instalación. Desactive «Incrustar credenciales de contenido» para exportar sin ellas.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>No se pueden firmar las credenciales de contenido: no se pudo obtener el certificado del servicio de firma. Compruebe la conexión y vuelva a intentarlo, o desactive «Incrustar credenciales de contenido» para exportar sin ellas.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Versión %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Progreso total: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1 correctos, %2 con errores</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1 archivo(s) correctos</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Progreso total: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>Acerca de Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Contactar con el soporte</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>¿Cómo funciona?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Abrir...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>La lista de imágenes está llena: admite como máximo %1 imágenes, menos si sus rutas de archivo son largas.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>No se pudo leer la lista de imágenes, por lo que empieza vacía. El archivo tal como estaba se ha conservado como:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Algunas entradas de la lista de imágenes estaban dañadas. Se han reparado en lo posible, y el archivo tal como estaba se ha conservado como:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>No se pudo guardar la lista de imágenes (es posible que el disco esté lleno o protegido contra escritura). Se volverá a intentar con el próximo cambio.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Introduzca texto aquí...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>El archivo ya no está donde estaba cuando se añadió.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>No se pueden abrir uno o varios archivos</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>No se pueden abrir una o varias imágenes</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru no puede abrir su carpeta de datos: el archivo de bloqueo que contiene no se puede usar (una carpeta, un enlace, un archivo especial o un archivo que no puede leer ni modificar). Elimínelo y, a continuación, vuelva a abrir Vistrel Duru:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru ya se está ejecutando, pero no responde. Espere a que responda o ciérrelo y, a continuación, vuelva a abrir Vistrel Duru.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>No se pudo leer ni apartar este archivo. Se deja tal como está y no se guardarán cambios en él hasta el próximo inicio:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>Sin perfil</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>No se puede escribir la caché de perfiles: %1 Las imágenes se siguen mostrando y exportando con sus propios perfiles, que se guardan en memoria en su lugar.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>el disco rechazó el archivo.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>No se pudo leer la configuración, que ha vuelto a sus valores predeterminados. El archivo tal como estaba se ha conservado como:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>No se pudo guardar la configuración (es posible que el disco esté lleno o protegido contra escritura). Se volverá a intentar con el próximo cambio.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(lo que se soltó)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>Lo soltado indicaba sus archivos de una forma que no puede leerse como nombres de archivo.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Pantalla</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Móvil</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Otros perfiles</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Perfiles de impresora</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Colorimétrico absoluto</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Perceptual</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Colorimétrico relativo</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Saturación</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Igual que la vista previa</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Incrustar credenciales de contenido</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>Esta función incrusta directamente en el archivo un registro seguro y a prueba de manipulaciones del origen y el historial de edición de la imagen, según el estándar C2PA.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Exportar todo</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Ajustes de exportación</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Seleccionar carpeta de exportación</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Definir carpeta</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Aviso de gama</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Propósito de interpretación de la vista previa</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Determina cómo se convierten los colores del espacio de color de la imagen original al espacio de color de la vista previa. «Perceptual» es el más adecuado para fotografías, ya que conserva la relación visual entre los colores. «Colorimétrico relativo» es el más adecuado para la precisión, ya que reproduce de forma idéntica los colores que están dentro de la gama.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>Ajustar a la ventana</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Imagen original</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Imagen de vista previa</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Borrar todo</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Imágenes</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Examinar</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Suelte los archivos aquí</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Imágenes</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Arrastre archivos al cuadro de abajo o haga clic para examinar.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Seleccionar imágenes</translation>
    </message>
</context>
</TS>
