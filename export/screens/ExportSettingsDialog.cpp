#include "ExportSettingsDialog.h"

#include "AppConfig.h"
#include "Global.h"
#include "InfoDialog.h"
#include "InfoLabel.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXStackLayoutView.h"
#include "ProfileService.h"
#include "SameAsPreview.h"
#include "SettingsService.h"

#include <QFileInfo>

#include <optional>

namespace {

KXDropdownItem* sameAsPreviewItem() {
    return new KXDropdownItem(AppConfig::shared()->strings.options.sameAsPreview, QVariant::fromValue(SameAsPreview()),
                              QIcon());
}

bool isSameAsPreview(const QVariant& data) {
    return data.metaType() == QMetaType::fromType<SameAsPreview>();
}

std::optional<RenderingIntent> intentOf(const QVariant& data) {
    if (data.metaType() == QMetaType::fromType<RenderingIntent>())
        return data.value<RenderingIntent>();
    bool isNumber = false;
    const int value = data.toInt(&isNumber);
    if (isNumber && value >= int(RenderingIntent::Perceptual) && value <= int(RenderingIntent::RelativeColorimetric))
        return RenderingIntent(value);
    return std::nullopt;
}

} // namespace

ExportSettingsDialog::ExportSettingsDialog()
    : KXDialogBaseView(Titled) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& dialogTexts = texts.dialog.exportSettings;
    SettingsService* s = Global::shared()->settingsService;
    setTitle(dialogTexts.title);

    auto* colorSpaceLabel = new InfoLabel(dialogTexts.colorSpaceLabel);
    colorSpaceDropdown = new KXDropdown;
    auto* intentLabel = new InfoLabel(dialogTexts.renderingIntentLabel);
    intentDropdown = new KXDropdown;
    contentStack->addView(colorSpaceLabel, KX::AlignFill);
    contentStack->addView(colorSpaceDropdown, KX::AlignFill);
    contentStack->addView(intentLabel, KX::AlignFill);
    contentStack->addView(intentDropdown, KX::AlignFill);

    buttonRow->addStretch(1);
    KXButton* cancel = addActionButton(texts.common.cancel, KXButton::Secondary);
    KXButton* save = addActionButton(texts.common.save, KXButton::Primary);

    QList<KXDropdownItem*> profiles = Global::shared()->profileService->getProfileList(ProfileListType::WithoutOther);
    const QVariant storedProfile = QVariant::fromValue(s->exportColorSpace);
    if (!s->usePreviewColorSpaceForExport && !KXDropdown::findItemByData(storedProfile, profiles)) {
        // The stored export profile is no longer among the catalogue's (its file was moved, say). It is shown as
        // it is stored, so that the dialog does not claim "Same as preview" and Save does not replace it unasked.
        QString name = s->exportColorSpace.description;
        if (name.isEmpty())
            name = QFileInfo(s->exportColorSpace.path).fileName();
        if (name.isEmpty())
            name = texts.misc.noProfile;
        profiles.prepend(new KXDropdownItem(name, storedProfile, QIcon()));
    }
    profiles.prepend(sameAsPreviewItem());
    colorSpaceDropdown->setItems(profiles);
    colorSpaceDropdown->setSelectedData(s->usePreviewColorSpaceForExport ? QVariant::fromValue(SameAsPreview())
                                                                         : storedProfile);

    const auto& names = texts.options.renderingIntents;
    const std::pair<RenderingIntent, QString> intents[] = {
        {RenderingIntent::Perceptual, names.perceptual},
        {RenderingIntent::Saturation, names.saturation},
        {RenderingIntent::AbsoluteColorimetric, names.absolute},
        {RenderingIntent::RelativeColorimetric, names.relative},
    };
    QList<KXDropdownItem*> intentItems{sameAsPreviewItem()};
    for (const auto& [intent, name] : intents)
        intentItems.append(
            new KXDropdownItem(name + checkAddDefault(intent, s->defaultIntent), QVariant::fromValue(intent), QIcon()));
    intentDropdown->setItems(intentItems);
    intentDropdown->setSelectedData(s->usePreviewIntentForExport ? QVariant::fromValue(SameAsPreview())
                                                                 : QVariant::fromValue(s->exportIntent));

    connect(save, &KXButton::clicked, this, &ExportSettingsDialog::saveAndClose);
    connect(cancel, &KXButton::clicked, this, &KXDialogContentView::reject);
    connect(colorSpaceLabel, &InfoLabel::infoClicked, this,
            [this] { showHelp(AppConfig::shared()->strings.dialog.exportSettings.colorSpaceTooltip); });
    connect(intentLabel, &InfoLabel::infoClicked, this,
            [this] { showHelp(AppConfig::shared()->strings.dialog.exportSettings.renderingIntentTooltip); });
}

QString ExportSettingsDialog::checkAddDefault(RenderingIntent intent, RenderingIntent defaultIntent) {
    if (intent != defaultIntent)
        return QString();
    return QStringLiteral(" (") + AppConfig::shared()->strings.common.defaultStr + QStringLiteral(")");
}

void ExportSettingsDialog::saveAndClose() {
    SettingsService* s = Global::shared()->settingsService;
    if (const KXDropdownItem* space = colorSpaceDropdown->selectedItem()) {
        const QVariant& data = space->variant();
        if (isSameAsPreview(data)) {
            s->usePreviewColorSpaceForExport = true;
        } else if (data.metaType() == QMetaType::fromType<ProfileData>()) {
            s->usePreviewColorSpaceForExport = false;
            s->exportColorSpace = data.value<ProfileData>();
        }
    }
    if (const KXDropdownItem* intentItem = intentDropdown->selectedItem()) {
        const QVariant& data = intentItem->variant();
        if (isSameAsPreview(data)) {
            s->usePreviewIntentForExport = true;
        } else if (const std::optional<RenderingIntent> intent = intentOf(data)) {
            s->usePreviewIntentForExport = false;
            s->exportIntent = *intent;
        }
    }
    s->save();
    accept();
}

void ExportSettingsDialog::showHelp(const QString& text) {
    const AppStrings& texts = AppConfig::shared()->strings;
    InfoDialog help;
    help.setInfo(texts.common.details, text);
    help.present(backingWidget ? backingWidget->window() : nullptr, texts.common.details);
}
