#pragma once

#include <QColor>

#include "KXView.h"

// The thin divider between sections of dialogs, panels and drop-down lists.
class KXSeparatorLine : public KXView {
    Q_OBJECT

public:
    // The value is the line's thickness in pixels.
    enum SeparatorType { Thin = 1, Regular = 2 };

    explicit KXSeparatorLine(Qt::Orientation orientation, KXView* parent = nullptr);
    KXSeparatorLine(Qt::Orientation orientation, SeparatorType type, KXView* parent = nullptr);

    void setMargins(int horizontalInset, int verticalInset);

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    int orientation;
    int horizontalInset;
    int verticalInset;
    int separatorType;
    QColor lineColor;

private:
    void paint();
};
