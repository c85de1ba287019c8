#pragma once

#include "KXView.h"

#include <QString>

class KXLabel;

// The bubble that shows the full text of a cut drop-down row; a tool-tip window of its own.
class KXDropdownTooltipView : public KXView {
public:
    explicit KXDropdownTooltipView(QWidget* parentWindow);

    KXLabel* label() const { return textLabel; }
    void setText(const QString& text);

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KXLabel* textLabel = nullptr;
};
