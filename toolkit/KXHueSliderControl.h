#pragma once

#include "KXView.h"

// A vertical rainbow strip with a bar at the current hue (0 to 359). Only the user's pointer emits hueChanged.
class KXHueSliderControl : public KXView {
    Q_OBJECT

public:
    explicit KXHueSliderControl(KXView* parent = nullptr);

    int hue() const { return hueValue; }
    void setHue(int hue);

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void hueChanged(int hue);

private:
    void pickAt(double y);
    void paint();

    int hueValue = 0;
};
