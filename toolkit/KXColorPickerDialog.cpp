/*
 * Builds the colour picker's view tree once in the constructor and then keeps its controls in
 * step. A slot turns the edit it receives into RGB doubles and calls updateAllWidgets, passing the
 * control that caused it as source so that the user's own input is not overwritten. Page indexes 0
 * to 3 stand for RGB, CMYK, HSB and Lab throughout, so the page order ties the constructor,
 * updateAllWidgets and onInputValueChanged together. The result is not stored separately:
 * selectedColor() reads it from the RGB fields, which are therefore kept current even while
 * another page is showing.
 */
#include "KXColorPickerDialog.h"

#include "KXColorPatch.h"
#include "KXColorSquareControl.h"
#include "KXHueSliderControl.h"
#include "KXLabel.h"
#include "KXNumberInputControl.h"
#include "KXPageView.h"
#include "KXSegmentedControl.h"
#include "KXSeparatorLine.h"
#include "KXStackLayoutView.h"

#include <QWidget>

#include <algorithm>

namespace {

using KXColorModels::RgbColor;

// Built on first use and shared by later dialogs; the list order is the left-to-right order of the
// swatches.
const QList<QColor>& presetColors() {
    static const QList<QColor> colors{{255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {0, 0, 0},
                                      {255, 0, 0},     {128, 0, 0},     {255, 255, 0},   {128, 128, 0},
                                      {0, 255, 0},     {0, 128, 0},     {0, 255, 255},   {0, 128, 128},
                                      {0, 0, 255},     {0, 0, 128},     {255, 0, 255},   {128, 0, 128}};
    return colors;
}

// The caller must put the field into a view, as nothing here gives it a parent. The limits are in
// display units, such as 0 to 255 or percent, so callers scale the 0 to 1 model values.
KXNumberInputControl* makeField(int valueType, double minimum, double maximum) {
    KXNumberInputControl::Options options;
    options.valueType = valueType;
    options.minimum = minimum;
    options.maximum = maximum;
    options.step = 1;
    options.decimals = 0;
    options.showStepper = true;
    return new KXNumberInputControl(options);
}

RgbColor toRgb(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF()};
}

// Sets the minimum, fixed and maximum size alike, so that no layout pass can stretch or shrink the
// view.
void fixSize(KXView* view, QSizeF size) {
    view->minimumSize = size;
    view->fixedSize = size;
    view->maximumSize = size;
}

} // namespace

KXColorPickerDialog::KXColorPickerDialog(const QColor& initial, const KXStyle* pickerStyle)
    : KXDialogBaseView(Untitled) {
    // Must come before style() is read below, because the mode names, button texts and border
    // values are taken from the style in force.
    setStyle(pickerStyle);
    setBlocking(true);
    const KXStyle* s = style();

    auto* upperRow = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    upperRow->setSpacing(10);
    squareControl = new KXColorSquareControl;
    fixSize(squareControl, QSizeF(180, 180));
    upperRow->addView(squareControl);
    hueSlider = new KXHueSliderControl;
    hueSlider->fixedSize = QSizeF(25, 180);
    upperRow->addView(hueSlider);
    auto* column = new KXStackLayoutView(KXStackLayoutView::Vertical);
    column->setSpacing(10);
    modeSelector = new KXSegmentedControl(s->colorModeNames);
    column->addView(modeSelector);
    auto* fieldsRow = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    fieldsRow->setSpacing(10);
    inputPages = new KXPageView;
    fieldsRow->addView(inputPages);
    previewView = new KXView;
    fixSize(previewView, QSizeF(60, 60));
    fieldsRow->addView(previewView, KX::Alignment(KX::AlignLeft | KX::AlignTop));
    column->addView(fieldsRow);
    upperRow->addView(column);
    contentStack->addView(upperRow);

    redField = makeField(0, 0, 255);
    greenField = makeField(0, 0, 255);
    blueField = makeField(0, 0, 255);
    cyanField = makeField(1, 0, 100);
    magentaField = makeField(1, 0, 100);
    yellowField = makeField(1, 0, 100);
    blackField = makeField(1, 0, 100);
    // Ends at 359 because 360 would be the same hue as 0, and hsbToRgb has no sector for it.
    hueField = makeField(0, 0, 359);
    saturationField = makeField(1, 0, 100);
    brightnessField = makeField(1, 0, 100);
    lightnessField = makeField(1, 0, 100);
    aField = makeField(1, -128, 128);
    bField = makeField(1, -128, 128);
    // The order of these four addView calls fixes the page indexes. The mode selector passes its
    // own index straight to the pages, so the style's mode names must follow the same order.
    inputPages->addView(createInputPage({{"R:", redField}, {"G:", greenField}, {"B:", blueField}}));
    inputPages->addView(
        createInputPage({{"C:", cyanField}, {"M:", magentaField}, {"Y:", yellowField}, {"K:", blackField}}));
    inputPages->addView(createInputPage({{"H:", hueField}, {"S:", saturationField}, {"B:", brightnessField}}));
    inputPages->addView(createInputPage({{"L:", lightnessField}, {"a:", aField}, {"b:", bField}}));
    inputPages->setCurrentIndex(0);

    contentStack->addView(new KXSeparatorLine(Qt::Horizontal));

    auto* swatches = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    swatches->setSpacing(0);
    // Equal stretches before, between and after the patches spread them evenly over the row.
    swatches->addStretch(1);
    for (const QColor& color : presetColors()) {
        auto* patch = new KXColorPatch(color);
        swatches->addView(patch);
        swatches->addStretch(1);
        connect(patch, &KXColorPatch::clicked, this, &KXColorPickerDialog::onSwatchClicked);
    }
    contentStack->addView(swatches);
    contentStack->addStretch(1);

    // The stretch comes before the buttons and takes up the spare width, which pushes them to the
    // end of the row.
    buttonRow->addStretch(1);
    KXButton* cancel = addActionButton(s->cancelText, KXButton::Secondary);
    KXButton* ok = addActionButton(s->okText, KXButton::Primary);

    connect(squareControl, &KXColorSquareControl::colorChanged, this, &KXColorPickerDialog::onSquareColorChanged);
    connect(hueSlider, &KXHueSliderControl::hueChanged, this, &KXColorPickerDialog::updateHue);
    connect(ok, &KXButton::clicked, this, &KXDialogContentView::accept);
    connect(cancel, &KXButton::clicked, this, &KXDialogContentView::reject);
    connect(modeSelector, &KXSegmentedControl::currentIndexChanged, this, &KXColorPickerDialog::onModeButtonClicked);
    // Finds the fields through the object tree, so this must run after the pages have been filled
    // and added; a field created later would stay unconnected.
    for (KXNumberInputControl* field : inputPages->findChildren<KXNumberInputControl*>()) {
        connect(field, &KXNumberInputControl::valueChanged, this, &KXColorPickerDialog::onInputValueChanged);
    }

    // A null source means that no control is exempt, so every page, the square and the preview
    // start from the initial colour.
    updateAllWidgets(toRgb(initial), nullptr);
}

// Builds one column of captioned fields. It is static and touches no member; the caller adds the
// returned page to a view.
KXStackLayoutView* KXColorPickerDialog::createInputPage(const QList<QPair<QString, KXNumberInputControl*>>& fields) {
    auto* page = new KXStackLayoutView(KXStackLayoutView::Vertical);
    page->setSpacing(5);
    for (const auto& [caption, field] : fields) {
        auto* row = new KXStackLayoutView(KXStackLayoutView::Horizontal);
        row->setSpacing(8);
        auto* label = new KXLabel(caption);
        label->setAlignment(KX::Right);
        // The same caption width in each row lines the fields up under one another.
        label->minimumSize = QSizeF(25, 0);
        label->maximumSize = QSizeF(25, 100);
        row->addView(label);
        row->addView(field);
        page->addView(row);
    }
    // Takes up spare height below the rows, so pages with three and four fields both start at the
    // top.
    page->addStretch(1);
    return page;
}

QColor KXColorPickerDialog::selectedColor() const {
    // The fields hold 0 to 255 and QColor wants 0 to 1, so 127.5 becomes 0.5. Alpha is fixed at 1,
    // so transparency in the initial colour is not carried through.
    return QColor::fromRgbF(float(redField->value() / 255.0), float(greenField->value() / 255.0),
                            float(blueField->value() / 255.0), 1.0f);
}

// Pushes one colour to the controls except the source. A number field as source protects its whole
// page, since its neighbours are part of the same typed colour; the square or the strip as source
// protects only itself. The rgb argument may lie outside 0 to 1, so each target clamps for its own
// range.
void KXColorPickerDialog::updateAllWidgets(const KXColorModels::RgbColor& rgb, QObject* source) {
    using namespace KXColorModels;
    const QList<KXNumberInputControl*> fields = inputPages->findChildren<KXNumberInputControl*>();
    for (KXNumberInputControl* field : fields) {
        // Without this each setValue could emit valueChanged and re-enter onInputValueChanged with
        // the fields only half updated.
        field->blockSignals(true);
    }
    // The page the user types in keeps the typed text and its rounding.
    const int sourcePage = qobject_cast<KXNumberInputControl*>(source) ? inputPages->currentIndex() : -1;
    if (sourcePage != 0) {
        // No rounding is done here: a component of 0.5 is passed as 127.5, which keeps the
        // precision that selectedColor() reads back.
        redField->setValue(std::clamp(rgb.r * 255, 0.0, 255.0));
        greenField->setValue(std::clamp(rgb.g * 255, 0.0, 255.0));
        blueField->setValue(std::clamp(rgb.b * 255, 0.0, 255.0));
    }
    if (sourcePage != 1) {
        // The models get the unclamped rgb, so their results can leave the range too: a red of 1.2
        // gives k = -0.2, which is shown as 0.
        const CmykColor cmyk = rgbToCmyk(rgb);
        cyanField->setValue(std::clamp(cmyk.c * 100, 0.0, 100.0));
        magentaField->setValue(std::clamp(cmyk.m * 100, 0.0, 100.0));
        yellowField->setValue(std::clamp(cmyk.y * 100, 0.0, 100.0));
        blackField->setValue(std::clamp(cmyk.k * 100, 0.0, 100.0));
    }
    if (sourcePage != 2) {
        const HsbColor hsb = rgbToHsb(rgb);
        // Hues between 359 and 360 are cut to 359, the field's maximum.
        hueField->setValue(std::clamp(hsb.h, 0.0, 359.0));
        saturationField->setValue(std::clamp(hsb.s * 100, 0.0, 100.0));
        brightnessField->setValue(std::clamp(hsb.b * 100, 0.0, 100.0));
    }
    if (sourcePage != 3) {
        // Lab has no direct conversion from RGB, so it goes through XYZ.
        const LabColor lab = xyzToLab(rgbToXyz(rgb));
        lightnessField->setValue(std::clamp(lab.l, 0.0, 100.0));
        aField->setValue(std::clamp(lab.a, -128.0, 128.0));
        bField->setValue(std::clamp(lab.b, -128.0, 128.0));
    }
    for (KXNumberInputControl* field : fields) {
        // Lifted only after the last setValue; the fields must leave this method unblocked, or
        // later typing would go unnoticed.
        field->blockSignals(false);
    }

    // Clamped once for the square, the strip and the preview, which all take a QColor.
    const QColor color = QColor::fromRgbF(float(std::clamp(rgb.r, 0.0, 1.0)), float(std::clamp(rgb.g, 0.0, 1.0)),
                                          float(std::clamp(rgb.b, 0.0, 1.0)), 1.0f);
    // During a drag the square already holds the exact saturation and brightness, so it is not fed
    // its own colour back.
    if (source != squareControl) {
        squareControl->setColor(color);
    }
    // A grey has no hue: the strip and the square keep theirs.
    if (source != hueSlider && source != squareControl && color.hsvHue() != -1) {
        // A drag on the square changes only saturation and brightness, so then too the strip's hue
        // still holds.
        hueSlider->setHue(color.hsvHue());
    }
    const KXStyle* s = style();
    // Each arg() replaces the lowest-numbered placeholder left, so the calls must stay in the
    // order colour, border width, border colour, radius.
    previewView->backingWidget->setStyleSheet(
        QStringLiteral("background-color: %1; border: %2px solid %3; border-radius: %4px;")
            .arg(color.name())
            .arg(s->borderWidth)
            .arg(s->colors[14].name())
            .arg(s->largeCornerRadius));
}

void KXColorPickerDialog::onSwatchClicked(const QColor& color) {
    // A preset replaces the whole colour, so there is no source and the visible page is rewritten
    // as well.
    updateAllWidgets(toRgb(color), nullptr);
}

void KXColorPickerDialog::onSquareColorChanged(const QColor& color) {
    updateAllWidgets(toRgb(color), squareControl);
}

void KXColorPickerDialog::updateHue(int hue) {
    // The square must take the new hue first, because the next line reads the mixed colour back
    // from it. At full saturation and brightness, hue 120 gives (0, 1, 0); at saturation 0 the
    // colour stays the same grey.
    squareControl->setHue(hue);
    updateAllWidgets(toRgb(squareControl->color()), hueSlider);
}

void KXColorPickerDialog::onModeButtonClicked(int index) {
    // Nothing is converted here, since updateAllWidgets keeps the hidden pages current too.
    inputPages->setCurrentIndex(index);
}

void KXColorPickerDialog::onInputValueChanged() {
    // The sender becomes the source that protects the edited page, so a direct call, which has no
    // sender, does nothing.
    if (!sender()) {
        return;
    }
    using namespace KXColorModels;
    RgbColor rgb;
    // The visible page tells which model was edited: fields on other pages change only through
    // updateAllWidgets, where their signals are blocked.
    switch (inputPages->currentIndex()) {
    case 0:
        rgb = {redField->value() / 255, greenField->value() / 255, blueField->value() / 255};
        break;
    case 1:
        // Percentages become fractions: C 0, M 50, Y 100, K 50 gives (0.5, 0.25, 0).
        rgb = cmykToRgb({cyanField->value() / 100, magentaField->value() / 100, yellowField->value() / 100,
                         blackField->value() / 100});
        break;
    case 2:
        // Hue stays in degrees; only the two percentages are scaled.
        rgb = hsbToRgb({hueField->value(), saturationField->value() / 100, brightnessField->value() / 100});
        break;
    case 3:
        // Many Lab values have no sRGB equivalent, so the result can leave 0 to 1; the typed
        // values stay and the other controls show the clamped colour.
        rgb = xyzToRgb(labToXyz({lightnessField->value(), aField->value(), bField->value()}));
        break;
    default:
        return;
    }
    updateAllWidgets(rgb, sender());
}
