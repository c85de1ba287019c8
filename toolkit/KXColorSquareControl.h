#pragma once

#include "KXView.h"

#include <QColor>
#include <QImage>

// Saturation grows to the right and brightness upwards, for one hue; a ring marks the current point.
// Works in Qt's HSV integers. Only the user's pointer emits colorChanged; setters from code stay silent.
class KXColorSquareControl : public KXView {
    Q_OBJECT

public:
    explicit KXColorSquareControl(KXView* parent = nullptr);

    int hue() const { return hueValue; }
    int saturation() const { return saturationValue; }
    int value() const { return valueValue; }
    const QImage& background() const { return backgroundImage; }

    void setHue(int hue);
    // A grey keeps the square's hue and black keeps its saturation: neither carries them.
    void setColor(const QColor& color);
    QColor color() const;

    void generateBackground();
    void updateColorFromPos(const QPoint& position);

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void colorChanged(const QColor& color);

private:
    void paint();

    int hueValue = 0;
    int saturationValue = 255;
    int valueValue = 255;
    // Rendered once per hue and size, so a drag only repaints the ring over it.
    QImage backgroundImage;
};
