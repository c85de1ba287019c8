#pragma once

#include "KXView.h"

#include <QString>

class KXLabel;
class KXSlider;
class KXStackLayoutView;

// A horizontal slider followed by a right-aligned text that reads the translated word for zoom and the value as a
// percentage ("Zoom: 150%"). The text's column is as wide as the widest value it can show, so the layout does not
// move while the value changes. Every change of the slider's value is passed on as valueChanged.
class ZoomSlider : public KXView {
    Q_OBJECT

public:
    explicit ZoomSlider(KXView* parent = nullptr);

    int value() const;
    bool isEnabled() const { return enabled; }

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    KXStackLayoutView* stack = nullptr;
    KXSlider* slider = nullptr;
    KXLabel* valueLabel = nullptr;

signals:
    void valueChanged(int value);

public slots:
    void setRange(int min, int max);
    void setValue(int value);
    void setEnabled(bool enabled);
    void onSliderValueChanged(int value);

private:
    QString prefix;
    bool enabled = true;
};
