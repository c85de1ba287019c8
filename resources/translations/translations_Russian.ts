<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>О программе Vistrel Duru</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>Выбор цвета</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>Все загруженные сейчас миниатюры будут удалены. Исходные файлы изображений на вашем компьютере не изменятся. Продолжить?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>Удалить все изображения?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>Эти сведения будут навсегда встроены в экспортируемые изображения. Вы несёте ответственность за их достоверность.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>Вы превысили месячный лимит в 1000 подписей учётных данных контента.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>Чтобы получить больше подписей, обратитесь по адресу </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>службу поддержки Korvix</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>Учётные данные контента нельзя включить без имени и веб-сайта. Функция отключена.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>Неполные учётные данные</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>Учётные данные контента заполнены не полностью. Настроить их сейчас?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>Неполные учётные данные</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>Нажмите ниже, чтобы узнать больше об </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> и </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>учётных данных контента</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>Заблокировать сведения</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>Имя / название компании</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>Введите имя</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>Учётные данные контента</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>Веб-сайт / страница профиля</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>Введите адрес веб-сайта</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>Цветовое пространство экспорта</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>Выберите цветовое пространство для обработки и экспорта изображений. Изображения будут преобразованы в него из исходного пространства.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>Метод рендеринга при экспорте</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>Если цветовое пространство меняется, выберите метод рендеринга для обработки и экспорта.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>Параметры экспорта</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>Не удаётся найти одно или несколько изображений.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>Все данные кэша удалены.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>Кэш очищен</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>Фон</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>Выберите цвет фона окна просмотра.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>Разрешение изображения предпросмотра</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>Уменьшает разрешение изображений в окне предпросмотра, чтобы облегчить обработку на медленных системах. Разрешение изображения, обрабатываемого при экспорте, не меняется.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>Рабочее пространство по умолчанию для Camera Raw</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>Применение цветовых преобразований...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>Экспорт отменён</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>Отмена...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>Не удалось выполнить цветовое преобразование.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>Экспорт завершён</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>Не удалось загрузить данные изображения.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>Встраивание учётных данных...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>Файлы (%1):</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>Не удалось сохранить файл изображения.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>Подготовка изображения...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>Сохранение изображения...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>Не удаётся подписать учётные данные контента: адрес, заданный для подписи в этой установке, нельзя использовать. Отключите «Встроить учётные данные контента», чтобы экспортировать без них.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>Не удаётся подписать учётные данные контента: сертификат службы подписи сейчас недействителен. Повторите попытку, когда служба его обновит, или отключите «Встроить учётные данные контента», чтобы экспортировать без них.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>Не удаётся подписать учётные данные контента: конфигурация этой установки содержит секреты службы подписи, и другие пользователи этого компьютера могут её прочитать. Сделайте её доступной для чтения только вам (chmod 600) или отключите «Встроить учётные данные контента», чтобы экспортировать без них.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>Не удаётся подписать учётные данные контента: для этой установки не настроена служба подписи. Отключите «Встроить учётные данные контента», чтобы экспортировать без них.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>Не удаётся подписать учётные данные контента: не удалось получить сертификат службы подписи. Проверьте подключение и повторите попытку или отключите «Встроить учётные данные контента», чтобы экспортировать без них.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | Общий ход: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>Успешно: %1, с ошибкой: %2</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>Успешно обработано файлов: %1</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>Общий ход: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>О программе Vistrel Duru</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>Связаться с поддержкой</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>Как это работает?</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>Открыть...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>Список изображений заполнен: он вмещает не более %1 изображений, меньше при длинных путях к файлам.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>Не удалось прочитать список изображений, поэтому он начинается пустым. Файл в прежнем виде сохранён как:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>Некоторые записи списка изображений были повреждены. По возможности они восстановлены, а файл в прежнем виде сохранён как:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>Не удалось сохранить список изображений (возможно, диск заполнен или защищён от записи). Сохранение будет повторено при следующем изменении.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>Введите текст...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>Файла больше нет там, где он был, когда его добавили.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>Не удаётся открыть один или несколько файлов</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>Не удаётся открыть одно или несколько изображений</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru не может открыть свою папку данных: файл блокировки в ней непригоден (это папка, ссылка, специальный файл или файл, который программе нельзя читать или изменять). Удалите его, а затем снова откройте Vistrel Duru:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru уже запущен, но не отвечает. Дождитесь, пока программа ответит, или завершите её, а затем снова откройте Vistrel Duru.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>Этот файл не удалось ни прочитать, ни отложить в сторону. Он оставлен как есть, и до следующего запуска изменения в него сохраняться не будут:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>Без профиля</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>Не удаётся записать кэш профилей: %1 Изображения по-прежнему показываются и экспортируются с собственными профилями, которые вместо этого хранятся в памяти.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>диск не принял файл.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>Не удалось прочитать настройки, поэтому восстановлены значения по умолчанию. Файл в прежнем виде сохранён как:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>Не удалось сохранить настройки (возможно, диск заполнен или защищён от записи). Сохранение будет повторено при следующем изменении.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(перетащенное)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>Перетащенные файлы указаны в форме, которую нельзя прочитать как имена файлов.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>Дисплей</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>Мобильные устройства</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>Другие профили</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>Профили принтеров</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>Абсолютный колориметрический</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>Перцепционный</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>Относительный колориметрический</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>Насыщенность</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>Как в предпросмотре</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>Встроить учётные данные контента</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>Эта функция встраивает прямо в файл защищённую от подделки запись о происхождении изображения и истории его изменений по стандарту C2PA.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>Экспортировать все</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>Параметры экспорта</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>Выберите папку экспорта</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>Выбрать папку</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>Предупреждение об охвате</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>Метод рендеринга предпросмотра</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>Определяет, как цвета преобразуются из цветового пространства исходного изображения в пространство предпросмотра. «Перцепционный» лучше всего подходит для фотографий: он сохраняет зрительные соотношения между цветами. «Относительный колориметрический» лучше всего подходит для точности: цвета внутри охвата передаются без изменений.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>По размеру окна</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>Исходное изображение</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>Изображение предпросмотра</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>Очистить всё</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>Перетащите файлы сюда</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>Перетащите файлы в поле ниже или нажмите, чтобы выбрать их.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>Выбор изображений</translation>
    </message>
</context>
</TS>
