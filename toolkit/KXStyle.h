#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

// The toolkit's single source of look: colour slots, Roboto font slots, metrics and the few texts the
// toolkit shows by itself. A plain copyable value: the application keeps a copy whose texts are translated
// and hands it to its root view, so every view below it shows the translated texts.
class KXStyle {
public:
    static constexpr int colorCount = 36;
    static constexpr int fontCount = 11;

    KXStyle();

    // The process-wide instance with the English texts; made on first use, never null.
    static KXStyle* defaultStyle();

    QList<QColor> colors;
    QList<QFont> fonts;

    int cornerRadius;
    int largeCornerRadius;
    int borderWidth;
    int thickBorderWidth;
    int imageBorderWidth;
    int fieldPadding;
    int controlHeight;
    int animationDuration;
    int dialogWidth;
    QMargins dialogMargins;
    int dialogSpacing;
    int dialogButtonSpacing;
    QSize dialogButtonMinimumSize;
    int buttonIconSize;
    int buttonIconSpacing;
    QSize buttonPadding; // horizontal, vertical padding on each side of a button's text
    int colorPatchCornerRadius;
    int colorTriggerCornerRadius;
    int colorSquareHandleRadius;
    int colorSquareHandleBorderWidth;
    int hueSliderInset;
    int hueSliderHandleThickness;
    float hueSliderOuterOutlineWidth;
    float hueSliderInnerOutlineWidth;
    int stepperWidth;
    int stepperInset;
    int numberFieldCornerRadius;
    int fieldCornerRadius;
    int segmentWidth;
    int switchKnobInset;
    float switchCheckmarkWidth;
    int switchCheckmarkOffset;
    int shadowBlurRadius;
    QPointF shadowOffset;
    QColor shadowColor;
    int reservedMetric1;
    int dropdownRowHeight;
    int dropdownGroupRowHeight;
    int dropdownBackRowHeight;
    int dropdownPadding;
    int dropdownRowPadding;
    int dropdownIconSize;
    int dropdownIconSpacing;
    int dropdownChevronSize;
    int reservedMetric2;
    int popupBorderWidth;
    int popupShadowBlurRadius;
    QPointF popupShadowOffset;
    bool reservedFlag;
    int separatorRowHeight;
    int separatorInset;
    QMargins tooltipPadding;
    int tooltipMaxWidth;
    int tooltipCornerRadius;

    QString okText;
    QString cancelText;
    QString colorPickerTitle;
    QStringList colorModeNames;
    QString progressFormat;
    QString placeholderText;
};
