/*
 * Fills one style object with the default look and offers a shared instance of it. Controls read
 * colours by slot number straight from the list, so a slot's position is its meaning and
 * reordering would recolour them. The numeric metrics have no initialisers in the class, so each
 * needs its assignment in the constructor.
 */
#include "KXStyle.h"

namespace {

// A weight of -1 is the QFont constructor's own default and gives the normal weight.
QFont roboto(int pointSize, int weight) {
    QFont font(QStringLiteral("Roboto"), pointSize, weight);
    font.setItalic(false);
    return font;
}

} // namespace

KXStyle::KXStyle() {
    // Indexing a QList does not grow it, so all slots must exist before the assignments.
    colors.resize(colorCount);
    // Marks the active state: the selected segment, the slider's filled groove and handle, and the
    // track of a switch that is on.
    colors[0] = QColor(0xD7, 0x17, 0x2F);
    colors[1] = QColor(0xA6, 0x11, 0x21);
    colors[2] = QColor(0xEF, 0x65, 0x77);
    colors[3] = QColor(0xFC, 0xE0, 0xE4);
    colors[4] = QColor(Qt::white);
    colors[5] = QColor(Qt::white);
    colors[6] = QColor(0xf5, 0xf5, 0xf5);
    colors[7] = QColor(Qt::transparent);
    // Slots 8 and 9 fill unselected segments, at rest and under the pointer.
    colors[8] = QColor(Qt::white);
    colors[9] = QColor(0xf0, 0xf0, 0xf0);
    colors[10] = QColor(0xdc, 0xdc, 0xdc);
    // Separator lines copy this one when they are constructed.
    colors[11] = QColor(0xEE, 0xEE, 0xEE);
    colors[12] = QColor(0xab, 0xab, 0xab);
    // Outline and dividers of the segmented control.
    colors[13] = QColor(0xcc, 0xcc, 0xcc);
    colors[14] = QColor(0xdc, 0xdc, 0xdc);
    colors[15] = QColor(Qt::transparent);
    colors[16] = QColor(Qt::black);
    colors[17] = QColor(0x55, 0x55, 0x55);
    // Must stand out against slot 0: it draws the selected segment's text and the switch's check
    // mark.
    colors[18] = QColor(Qt::white);
    // Replaces slot 0 on a disabled slider.
    colors[19] = QColor(0xab, 0xab, 0xab);
    // Track of a switch that is off; the next slot is its knob.
    colors[20] = QColor(Qt::lightGray);
    colors[21] = QColor(Qt::white);
    // fromRgba64 takes 16 bits per channel, so 0x0F0F equals 0x0F in 8 bits: 15 of 255, about 6
    // percent opaque.
    colors[22] = QColor::fromRgba64(0, 0, 0, 0x0F0F);
    colors[23] = QColor::fromRgba64(0, 0, 0, 0x1919);
    // The drop-down's slots start as copies of the general ones but stay separate values.
    colors[24] = colors[16];
    // These copies read slots filled above, so they must stay below those assignments.
    colors[25] = colors[19];
    colors[26] = colors[17];
    colors[27] = colors[8];
    colors[28] = colors[3];
    colors[29] = colors[2];
    colors[30] = colors[12];
    colors[31] = colors[11];
    colors[32] = colors[9];
    colors[33] = QColor(255, 255, 225);
    colors[34] = QColor(Qt::black);
    colors[35] = QColor(0xab, 0xab, 0xab);

    // The position in the list is the slot number, and the eleven entries have to agree with
    // fontCount.
    fonts = {roboto(23, 700), roboto(16, 700), roboto(11, -1),  roboto(11, 700), roboto(9, -1), roboto(9, -1),
             roboto(16, 300), roboto(13, -1),  roboto(11, 700), roboto(16, 700), roboto(11, -1)};

    cornerRadius = 4;
    largeCornerRadius = 8;
    borderWidth = 1;
    thickBorderWidth = 2;
    imageBorderWidth = 0;
    fieldPadding = 8;
    // Also sets the slider's drag mapping, which keeps half of this height, 16, free at each end.
    controlHeight = 32;
    // In milliseconds; the switch reads it once, when it is constructed.
    animationDuration = 150;
    dialogWidth = 450;
    dialogMargins = QMargins(20, 15, 20, 15);
    dialogSpacing = 15;
    dialogButtonSpacing = 8;
    dialogButtonMinimumSize = QSize(100, 32);
    buttonIconSize = 24;
    buttonIconSpacing = 5;
    buttonPadding = QSize(5, 5);
    colorPatchCornerRadius = 4;
    colorTriggerCornerRadius = 8;
    colorSquareHandleRadius = 8;
    colorSquareHandleBorderWidth = 2;
    hueSliderInset = 5;
    hueSliderHandleThickness = 6;
    hueSliderOuterOutlineWidth = 1.5f;
    hueSliderInnerOutlineWidth = 1.0f;
    stepperWidth = 50;
    stepperInset = 6;
    numberFieldCornerRadius = 4;
    fieldCornerRadius = 0;
    segmentWidth = 70;
    switchKnobInset = 3;
    switchCheckmarkWidth = 1.5f;
    switchCheckmarkOffset = 4;
    shadowBlurRadius = 15;
    shadowOffset = QPointF(2.0, 2.0);
    shadowColor = QColor::fromRgba64(0, 0, 0, 0x3232);
    reservedMetric1 = 2;
    dropdownRowHeight = 36;
    dropdownGroupRowHeight = 24;
    dropdownBackRowHeight = 36;
    dropdownPadding = 10;
    dropdownRowPadding = 5;
    dropdownIconSize = 16;
    dropdownIconSpacing = 8;
    dropdownChevronSize = 16;
    reservedMetric2 = 20;
    popupBorderWidth = 1;
    popupShadowBlurRadius = 10;
    popupShadowOffset = QPointF(0.0, 2.0);
    reservedFlag = true;
    separatorRowHeight = 3;
    separatorInset = 6;
    tooltipPadding = QMargins(8, 5, 8, 5);
    tooltipMaxWidth = 350;
    tooltipCornerRadius = 4;

    okText = QStringLiteral("OK");
    cancelText = QStringLiteral("Cancel");
    colorPickerTitle = QStringLiteral("Select Color");
    colorModeNames = {QStringLiteral("RGB"), QStringLiteral("CMYK"), QStringLiteral("HSB"), QStringLiteral("Lab")};
    progressFormat = QStringLiteral("%p%");
    placeholderText = QStringLiteral("Enter text here...");
}

// The pointer is writable and shared, so a change made through it affects every user of the
// default style.
KXStyle* KXStyle::defaultStyle() {
    static KXStyle instance;
    return &instance;
}
