#pragma once

#include "KXView.h"

#include <QColor>

class KXColorPatch;
class KXColorPickerDialog;

// A small swatch bound to a colour the screen owns. A click opens the colour picker; when the user accepts
// another colour, the trigger writes it through the pointer and emits colorChanged.
class KXColorPickerTrigger : public KXView {
    Q_OBJECT

public:
    explicit KXColorPickerTrigger(KXView* parent = nullptr);

    // The screen keeps the colour and outlives the trigger.
    void setColorPointer(QColor* color);
    KXColorPatch* patch() const { return swatch; }
    // The picker while it is shown, else null.
    KXColorPickerDialog* openDialog() const { return dialog; }

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;

signals:
    void colorChanged();

public slots:
    void onPatchClicked();

private:
    QColor* colorPointer = nullptr;
    KXColorPatch* swatch = nullptr;
    KXColorPickerDialog* dialog = nullptr;
};
