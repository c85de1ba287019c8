#pragma once

#include "KXView.h"

class KXColorPickerTrigger;
class KXDropdown;
class KXStackLayoutView;
class KXSwitch;

// The panel that shapes the proofed half: the gamut warning on or off, its colour, and the preview rendering
// intent. Each change goes straight into the settings, is saved and announced with settingsChanged. The intent can
// be chosen only for a printer output profile; every other output previews with Perceptual.
class PreviewSettingsWidget : public KXView {
    Q_OBJECT

public:
    explicit PreviewSettingsWidget(KXView* parent = nullptr);

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    KXStackLayoutView* mainStack = nullptr;
    KXSwitch* gamutSwitch = nullptr;
    KXColorPickerTrigger* gamutColorTrigger = nullptr;
    KXDropdown* intentDropdown = nullptr;

signals:
    // One of the three preview settings changed and config.json has been written.
    void settingsChanged();

public slots:
    // Re-evaluates the intent drop-down against the current preview output profile.
    void updateControlsState();
};
