#include "PreviewSettingsWidget.h"

#include "AppConfig.h"
#include "Global.h"
#include "InfoDialog.h"
#include "KXButton.h"
#include "KXColorPickerTrigger.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "KXSwitch.h"
#include "RenderingIntent.h"
#include "SettingsService.h"

#include <QIcon>
#include <QVariant>

#include <optional>

namespace {

SettingsService* settings() {
    return Global::shared()->settingsService;
}

// The intent an item of the drop-down stands for; none when its data is no intent.
std::optional<RenderingIntent> intentOf(const KXDropdownItem* item) {
    if (!item)
        return std::nullopt;
    const QVariant& data = item->variant();
    const QMetaType intentType = QMetaType::fromType<RenderingIntent>();
    if (data.metaType() == intentType)
        return data.value<RenderingIntent>();
    QVariant converted = data;
    if (!converted.isValid() || !converted.convert(intentType))
        return std::nullopt;
    return converted.value<RenderingIntent>();
}

} // namespace

PreviewSettingsWidget::PreviewSettingsWidget(KXView* parent)
    : KXView(parent) {
    const AppConfig* config = AppConfig::shared();
    const AppStrings& strings = config->strings;
    const int padding = config->panelPadding;

    mainStack = new KXStackLayoutView(KXStackLayoutView::Vertical, this);
    mainStack->setSpacing(8);
    mainStack->setMargins(padding, 8, padding, 8);

    auto* gamutRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    gamutRow->setSpacing(8);
    mainStack->addView(gamutRow, KX::AlignFill);
    gamutSwitch = new KXSwitch(this);
    gamutRow->addView(gamutSwitch, KX::AlignVCenter);
    auto* gamutLabel = new KXLabel(strings.panels.previewSettings.gamutWarningLabel, this);
    gamutLabel->setLineBreakMode(KXLabel::WordWrap);
    gamutLabel->minimumSize = QSizeF(200, 40);
    gamutRow->addView(gamutLabel, KX::AlignVCenter);
    gamutRow->addStretch(1);
    gamutColorTrigger = new KXColorPickerTrigger(this);
    gamutColorTrigger->setColorPointer(&settings()->gamutWarningColor);
    gamutRow->addView(gamutColorTrigger, KX::AlignVCenter);
    // The swatch keeps the size it has now, whatever the row around it does.
    const QSizeF swatch = gamutColorTrigger->getEffectiveOptimalSize();
    gamutColorTrigger->minimumSize = swatch;
    gamutColorTrigger->fixedSize = swatch;
    gamutColorTrigger->maximumSize = swatch;

    mainStack->addSpacing(8);

    auto* intentRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    intentRow->setSpacing(8);
    mainStack->addView(intentRow, KX::AlignFill);
    intentRow->addView(new KXLabel(strings.panels.previewSettings.renderingIntentLabel, this), KX::AlignVCenter);
    auto* infoButton = new KXButton(QIcon(QStringLiteral(":/Icons/info.png")), KXButton::Icon, this);
    const QSizeF side(18, 18);
    infoButton->minimumSize = side;
    infoButton->fixedSize = side;
    infoButton->maximumSize = side;
    intentRow->addView(infoButton, KX::AlignVCenter);
    intentRow->addStretch(1);

    intentDropdown = new KXDropdown(KXDropdown::DefaultStyle, this);
    const AppStrings::Options::RenderingIntents& names = strings.options.renderingIntents;
    const QList<QPair<QString, RenderingIntent>> intents{{names.perceptual, RenderingIntent::Perceptual},
                                                         {names.saturation, RenderingIntent::Saturation},
                                                         {names.absolute, RenderingIntent::AbsoluteColorimetric},
                                                         {names.relative, RenderingIntent::RelativeColorimetric}};
    QList<KXDropdownItem*> items;
    for (const auto& [text, intent] : intents)
        items.append(new KXDropdownItem(text, QVariant::fromValue(intent), QIcon()));
    intentDropdown->setItems(items);
    mainStack->addView(intentDropdown, KX::AlignFill);

    gamutSwitch->setCheckedWithoutAnimation(settings()->gamutWarningEnabled);

    connect(gamutSwitch, &KXSwitch::toggled, this, [this](bool checked) {
        settings()->gamutWarningEnabled = checked;
        settings()->save();
        emit settingsChanged();
    });
    // The trigger has already written the new colour into the settings.
    connect(gamutColorTrigger, &KXColorPickerTrigger::colorChanged, this, [this] {
        settings()->save();
        emit settingsChanged();
    });
    connect(intentDropdown, &KXDropdown::itemSelected, this, [this](KXDropdownItem* item) {
        const std::optional<RenderingIntent> intent = intentOf(item);
        if (!intent || *intent == settings()->previewIntent)
            return;
        settings()->previewIntent = *intent;
        settings()->save();
        emit settingsChanged();
    });
    connect(infoButton, &KXButton::clicked, this, [] {
        const AppStrings::Panels::PreviewSettings& texts = AppConfig::shared()->strings.panels.previewSettings;
        InfoDialog dialog;
        dialog.setInfo(texts.renderingIntentLabel, texts.renderingIntentTooltip);
        dialog.present(nullptr, texts.renderingIntentLabel);
    });

    updateControlsState();
}

void PreviewSettingsWidget::layoutSubviews() {
    KXView::layoutSubviews();
    mainStack->setFrame(QRectF(rect()));
}

QSizeF PreviewSettingsWidget::calculateOptimalSize() const {
    return mainStack ? mainStack->getEffectiveOptimalSize() : KXView::calculateOptimalSize();
}

void PreviewSettingsWidget::updateControlsState() {
    SettingsService* s = settings();
    const bool printer = s->previewColorSpace.type == ProfileType::Printer;
    intentDropdown->setEnabled(printer);
    if (printer) {
        intentDropdown->setSelectedData(QVariant::fromValue(s->previewIntent));
        return;
    }
    // Display, device and other outputs always preview with Perceptual.
    if (s->previewIntent != RenderingIntent::Perceptual) {
        s->previewIntent = RenderingIntent::Perceptual;
        s->save();
        emit settingsChanged();
    }
    intentDropdown->setSelectedData(QVariant::fromValue(RenderingIntent::Perceptual));
}
