#pragma once

#include "KXColorModels.h"
#include "KXDialogBaseView.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class KXColorSquareControl;
class KXHueSliderControl;
class KXNumberInputControl;
class KXPageView;
class KXSegmentedControl;
class KXStackLayoutView;

// The modal colour picker: a saturation/brightness square, a hue strip, RGB, CMYK, HSB and Lab number
// fields on four pages, a preview swatch, 16 presets, Cancel and OK. Every control always shows the same
// colour: an edit anywhere is turned into RGB and pushed to all the others, with their signals blocked.
class KXColorPickerDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    KXColorPickerDialog(const QColor& initial, const KXStyle* style);

    // The colour the RGB fields hold (unrounded).
    QColor selectedColor() const;

    void updateAllWidgets(const KXColorModels::RgbColor& rgb, QObject* source);
    static KXStackLayoutView* createInputPage(const QList<QPair<QString, KXNumberInputControl*>>& fields);

    KXColorSquareControl* squareControl = nullptr;
    KXHueSliderControl* hueSlider = nullptr;
    KXView* previewView = nullptr;
    KXSegmentedControl* modeSelector = nullptr;
    KXPageView* inputPages = nullptr;
    KXNumberInputControl* redField = nullptr;
    KXNumberInputControl* greenField = nullptr;
    KXNumberInputControl* blueField = nullptr;
    KXNumberInputControl* hueField = nullptr;
    KXNumberInputControl* saturationField = nullptr;
    KXNumberInputControl* brightnessField = nullptr;
    KXNumberInputControl* cyanField = nullptr;
    KXNumberInputControl* magentaField = nullptr;
    KXNumberInputControl* yellowField = nullptr;
    KXNumberInputControl* blackField = nullptr;
    KXNumberInputControl* lightnessField = nullptr;
    KXNumberInputControl* aField = nullptr;
    KXNumberInputControl* bField = nullptr;

public slots:
    void onSquareColorChanged(const QColor& color);
    void updateHue(int hue);
    void onInputValueChanged();
    void onModeButtonClicked(int index);
    void onSwatchClicked(const QColor& color);
};
