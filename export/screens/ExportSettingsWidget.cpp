#include "ExportSettingsWidget.h"

#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "C2paInfoDialog.h"
#include "ConfirmationDialog.h"
#include "ContentCredentialsDialog.h"
#include "CredentialsCheck.h"
#include "ExportManager.h"
#include "ExportSettingsDialog.h"
#include "Global.h"
#include "InstallationConfig.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXImageView.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "SettingsService.h"
#include "ThumbnailModel.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <algorithm>

namespace {

ExportSettingsWidget::FolderChooser& folderChooser() {
    static ExportSettingsWidget::FolderChooser chooser;
    return chooser;
}

SettingsService* settings() {
    return Global::shared()->settingsService;
}

void fixSize(KXView* view, double side) {
    const QSizeF size(side, side);
    view->minimumSize = size;
    view->fixedSize = size;
    view->maximumSize = size;
}

} // namespace

void ExportSettingsWidget::setFolderChooser(FolderChooser chooser) {
    folderChooser() = std::move(chooser);
}

ExportSettingsWidget::ExportSettingsWidget(KXView* parent)
    : KXView(parent) {
    manager = new ExportManager(this);
    const AppConfig* config = AppConfig::shared();
    const auto& texts = config->strings.panels.exportSettings;
    const int p = config->panelPadding;

    embedRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    embedRow->setSpacing(8);
    embedRow->setMargins(0, 8, 0, 0);
    embedCCToggle = new KXSwitch;
    embedRow->addView(embedCCToggle, KX::AlignVCenter);
    auto* credentialIcon = new KXImageView;
    credentialIcon->setPixmap(QPixmap(QStringLiteral(":/Icons/cr_icon.png")));
    fixSize(credentialIcon, 20);
    credentialIcon->backingWidget->setCursor(Qt::PointingHandCursor);
    embedRow->addView(credentialIcon, KX::AlignVCenter);
    auto* embedLabel = new KXLabel(texts.embedCCLabel);
    embedLabel->setLineBreakMode(KXLabel::WordWrap);
    embedLabel->minimumSize = QSizeF(0, 40);
    embedRow->addView(embedLabel, KX::AlignVCenter);
    auto* infoButton = new KXButton(QIcon(QStringLiteral(":/Icons/info.png")), KXButton::Icon);
    fixSize(infoButton, 18);
    embedRow->addView(infoButton, KX::AlignVCenter);
    embedRow->addStretch(1);
    auto* editButton = new KXButton(QIcon(QStringLiteral(":/Icons/edit_icon.png")), KXButton::Icon);
    fixSize(editButton, 24);
    embedRow->addView(editButton, KX::AlignVCenter);

    settingsRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    auto* settingsButton = new KXButton(QIcon(QStringLiteral(":/Icons/advanced_settings.png")),
                                        texts.exportSettingsButton, KXButton::Plain);
    settingsRow->addView(settingsButton, KX::AlignFill);
    settingsRow->addStretch(1);

    folderRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    folderRow->setSpacing(8);
    KXTextInputControl::Options fieldOptions;
    fieldOptions.borderColor = QColor(QStringLiteral("#AAAAAA"));
    fieldOptions.backgroundColor = QColor(QStringLiteral("#EEEEEE"));
    pathInput = new KXTextInputControl(fieldOptions);
    pathInput->layoutWeight = 1;
    folderRow->addView(pathInput, KX::AlignFill);
    auto* folderButton = new KXButton(texts.setFolderButton, KXButton::Text);
    folderRow->addView(folderButton, KX::AlignFill);

    exportRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    exportRow->setSpacing(8);
    exportRow->setMargins(p, 0, p, rowSpacing);
    formatDropdown = new KXDropdown;
    formatDropdown->minimumSize = QSizeF(100, 32);
    exportRow->addView(formatDropdown, KX::AlignFill);
    exportRow->addStretch(1);
    exportImageButton = new KXButton(texts.exportButton, KXButton::Secondary);
    exportRow->addView(exportImageButton, KX::AlignFill);
    exportAllButton = new KXButton(texts.exportAllButton, KXButton::Primary);
    exportRow->addView(exportAllButton, KX::AlignFill);

    QList<KXDropdownItem*> formats;
    for (const char* format : {"TIFF", "PNG", "JPEG"})
        formats.append(new KXDropdownItem(QLatin1String(format), QString::fromLatin1(format), QIcon()));
    formatDropdown->setItems(formats);

    SettingsService* s = settings();
    pathInput->setText(s->exportFolder);
    // A stored format the list does not offer leaves the first one shown; it stays stored until the user picks one.
    formatDropdown->setSelectedData(s->exportFormat);

    setEnable(false, false);

    connect(credentialIcon, &KXImageView::clicked, this, &ExportSettingsWidget::openVerificationPage);
    connect(editButton, &KXButton::clicked, this, &ExportSettingsWidget::onContentCredentialsClicked);
    connect(infoButton, &KXButton::clicked, this, &ExportSettingsWidget::showInfoDialog);
    connect(settingsButton, &KXButton::clicked, this, &ExportSettingsWidget::onExportSettingsClicked);
    connect(folderButton, &KXButton::clicked, this, &ExportSettingsWidget::onBrowseButtonClicked);
    connect(pathInput, &KXTextInputControl::editingFinished, this, &ExportSettingsWidget::onPathChanged);
    connect(exportImageButton, &KXButton::clicked, this, &ExportSettingsWidget::onExportImageButtonClicked);
    connect(exportAllButton, &KXButton::clicked, this, &ExportSettingsWidget::onExportAllButtonClicked);
    connect(formatDropdown, &KXDropdown::itemSelected, this, &ExportSettingsWidget::onFormatChanged);
    embedCCToggle->setCheckedWithoutAnimation(s->contentCredentials.enabled);
    connect(embedCCToggle, &KXSwitch::toggled, this, &ExportSettingsWidget::onEmbedCCToggleToggled);
}

ThumbnailModel* ExportSettingsWidget::thumbnailModel() const {
    return thumbsListRef && stripModel ? stripModel() : nullptr;
}

QWidget* ExportSettingsWidget::panelWindow() const {
    return backingWidget ? backingWidget->window() : nullptr;
}

void ExportSettingsWidget::setEnable(bool exportOne, bool exportAll) {
    // The field, not the stored setting: what the user sees is what is checked.
    const QString folder = pathInput->text();
    const bool folderOk = !folder.isEmpty() && QDir(folder).exists();
    exportImageButton->setEnabled(exportOne && folderOk);
    exportAllButton->setEnabled(exportAll && folderOk);
}

void ExportSettingsWidget::onBrowseButtonClicked() {
    const QString caption = AppConfig::shared()->strings.panels.exportSettings.selectExportFolder;
    const QString folder = folderChooser() ? folderChooser()(backingWidget, caption)
                                           : QFileDialog::getExistingDirectory(backingWidget, caption, QString(),
                                                                               QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    pathInput->setText(folder);
    onPathChanged();
}

void ExportSettingsWidget::onPathChanged() {
    SettingsService* s = settings();
    s->exportFolder = pathInput->text();
    s->save();
    if (thumbsListRef && stripExportState)
        stripExportState();
}

void ExportSettingsWidget::onFormatChanged() {
    const KXDropdownItem* item = formatDropdown->selectedItem();
    if (!item)
        return;
    SettingsService* s = settings();
    s->exportFormat = item->variant().toString();
    s->save();
}

void ExportSettingsWidget::storeEnabled(bool enabled) {
    SettingsService* s = settings();
    s->contentCredentials.enabled = enabled;
    s->save();
    emit embedC2paToggled(enabled);
}

void ExportSettingsWidget::onEmbedCCToggleToggled(bool checked) {
    if (!checked) {
        storeEnabled(false);
        return;
    }
    if (CredentialsCheck::isComplete(settings()->contentCredentials)) {
        storeEnabled(true);
        return;
    }
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& pleaseSetUp = texts.dialog.contentCredentials.incompleteCredentials.pleaseSetUp;
    bool setUpNow = false;
    {
        ConfirmationDialog ask;
        ask.setInfo(pleaseSetUp.title, pleaseSetUp.body);
        setUpNow = ask.present(panelWindow(), texts.dialog.confirmation.title);
    }
    if (!setUpNow) {
        embedCCToggle->setCheckedWithoutAnimation(false);
        return;
    }
    {
        ContentCredentialsDialog editor;
        editor.present(panelWindow(), texts.dialog.contentCredentials.title);
    }
    if (CredentialsCheck::isComplete(settings()->contentCredentials)) {
        storeEnabled(true);
        return;
    }
    CredentialsCheck::showCannotEnable(panelWindow());
    embedCCToggle->setCheckedWithoutAnimation(false);
    storeEnabled(false);
}

void ExportSettingsWidget::onContentCredentialsClicked() {
    {
        ContentCredentialsDialog editor;
        editor.present(panelWindow(), AppConfig::shared()->strings.dialog.contentCredentials.title);
    }
    const bool enabled = settings()->contentCredentials.enabled;
    embedCCToggle->setCheckedWithoutAnimation(enabled);
    emit embedC2paToggled(enabled);
}

void ExportSettingsWidget::showInfoDialog() {
    C2paInfoDialog info;
    info.present(nullptr, AppConfig::shared()->strings.dialog.contentCredentials.title);
}

void ExportSettingsWidget::openVerificationPage() {
    const QString address =
        InstallationConfig::shared().pageAddress(QLatin1String(InstallationConfig::pageVerification));
    if (address.isEmpty()) {
        qWarning() << "[Export] No web address is configured for the content-credential verification page.";
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void ExportSettingsWidget::onExportSettingsClicked() {
    ExportSettingsDialog dialog;
    dialog.present(panelWindow(), AppConfig::shared()->strings.dialog.exportSettings.title);
}

void ExportSettingsWidget::onExportImageButtonClicked() {
    if (!splitViewRef || !shownImagePath || shownImagePath().isEmpty())
        return;
    const ThumbnailModel* model = thumbnailModel();
    if (!model)
        return;
    const QModelIndex current = model->currentIndex();
    if (!current.isValid())
        return;
    const QVariant row = model->data(current, ThumbnailModel::ThumbnailDataRole);
    if (!row.canConvert<ThumbnailData>())
        return;
    startExport({createJobFromData(row.value<ThumbnailData>())});
}

void ExportSettingsWidget::onExportAllButtonClicked() {
    const ThumbnailModel* model = thumbnailModel();
    if (!model)
        return;
    QList<ExportJob> jobs;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QVariant row = model->data(model->index(r, 0), ThumbnailModel::ThumbnailDataRole);
        if (row.canConvert<ThumbnailData>())
            jobs.append(createJobFromData(row.value<ThumbnailData>()));
    }
    if (!jobs.isEmpty())
        startExport(jobs);
}

void ExportSettingsWidget::startExport(const QList<ExportJob>& jobs) {
    emit exportStarted(int(jobs.size()));
    manager->startExport(jobs);
}

ExportJob ExportSettingsWidget::createJobFromData(const ThumbnailData& row) const {
    const SettingsService* s = settings();
    ExportJob job;
    job.sourcePath = row.path;
    job.exportFolder = s->exportFolder;
    job.exportFormat = s->exportFormat;
    job.targetProfile = s->usePreviewColorSpaceForExport ? s->previewColorSpace : s->exportColorSpace;
    job.intent = s->usePreviewIntentForExport ? s->previewIntent : s->exportIntent;
    job.embedC2pa = s->contentCredentials.enabled;
    job.contentCredentials = s->contentCredentials;
    job.thumbnail = row.thumbnail;
    if (job.thumbnail.isNull() && AssetDatabaseService::isValidAssetId(row.assetId))
        job.thumbnailFile = AssetDatabaseService::thumbnailCachePath(row.assetId);
    job.deviceId = s->deviceID();
    return job;
}

void ExportSettingsWidget::layoutSubviews() {
    KXView::layoutSubviews();
    const double W = width();
    const double H = height();
    const double p = AppConfig::shared()->panelPadding;
    const double g = rowSpacing;
    const double h1 = embedRow->getEffectiveOptimalSize().height();
    const double h2 = settingsRow->getEffectiveOptimalSize().height();
    const double h3 = folderRow->getEffectiveOptimalSize().height();
    const double h4 = exportRow->getEffectiveOptimalSize().height();
    embedRow->setFrame(QRectF(p, 0, W - 2 * p, h1));
    exportRow->setFrame(QRectF(0, H - h4, W, h4));
    folderRow->setFrame(QRectF(p, H - h4 - g - h3, W - 2 * p, h3));
    settingsRow->setFrame(QRectF(p, folderRow->frame.y() - g - h2, W - 2 * p, h2));
}

QSizeF ExportSettingsWidget::calculateOptimalSize() const {
    const double p = AppConfig::shared()->panelPadding;
    double width = 0;
    double height = 3 * rowSpacing;
    for (const KXStackLayoutView* row : {embedRow, settingsRow, folderRow, exportRow}) {
        const QSizeF size = row->getEffectiveOptimalSize();
        width = std::max(width, size.width());
        height += size.height();
    }
    return QSizeF(2 * p + width, height);
}
