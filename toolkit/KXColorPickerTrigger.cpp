/*
 * Shows a bound colour in a child patch, runs the picker when the patch is clicked, and writes an
 * accepted change back before announcing it.
 */
#include "KXColorPickerTrigger.h"

#include "KXColorPatch.h"
#include "KXColorPickerDialog.h"
#include "KXStyle.h"

#include <QWidget>

KXColorPickerTrigger::KXColorPickerTrigger(KXView* parent)
    : KXView(parent) {
    swatch = new KXColorPatch(Qt::white, this);
    swatch->setCornerRadius(style()->colorTriggerCornerRadius);
    connect(swatch, &KXColorPatch::clicked, this, &KXColorPickerTrigger::onPatchClicked);
}

void KXColorPickerTrigger::setColorPointer(QColor* color) {
    colorPointer = color;
    // With a null pointer the patch keeps its last colour, and clicks are ignored.
    if (colorPointer) {
        swatch->setColor(*colorPointer);
    }
    update();
}

QSizeF KXColorPickerTrigger::calculateOptimalSize() const {
    return QSizeF(32, 32);
}

void KXColorPickerTrigger::layoutSubviews() {
    KXView::layoutSubviews();
    swatch->setFrame(QRectF(rect()));
}

void KXColorPickerTrigger::onPatchClicked() {
    // The picker runs its own event loop inside present(), so a second click could arrive here
    // meanwhile; a set dialog pointer turns it away.
    if (!colorPointer || dialog) {
        return;
    }
    KXColorPickerDialog picker(*colorPointer, style());
    dialog = &picker;
    const bool accepted = picker.present(backingWidget->window(), style()->colorPickerTitle);
    // Cleared before the stack-allocated picker goes out of scope, so openDialog() never returns a
    // dangling pointer.
    dialog = nullptr;
    const QColor chosen = picker.selectedColor();
    if (accepted && chosen != *colorPointer) {
        *colorPointer = chosen;
        // The bound colour and the patch are both up to date before the signal, so receivers can
        // read either.
        swatch->setColor(chosen);
        update();
        emit colorChanged();
    }
}
