#pragma once

#include "KXView.h"

#include <QColor>

// A rounded swatch of one colour that reports left clicks; the picker's presets and its trigger use it.
class KXColorPatch : public KXView {
    Q_OBJECT

public:
    explicit KXColorPatch(const QColor& color, KXView* parent = nullptr);

    const QColor& color() const { return patchColor; }
    void setColor(const QColor& color);
    int cornerRadius() const { return radius; }
    // A negative radius follows the style's colour-patch radius.
    void setCornerRadius(int radius);

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void clicked(const QColor& color);

private:
    void paint();

    QColor patchColor;
    int radius = -1;
};
