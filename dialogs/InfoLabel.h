#pragma once

#include "KXView.h"

class KXButton;
class KXLabel;

// A word-wrapped label followed by a small information button; the button's click is passed on as infoClicked,
// to which the screen connects the display of its help text. The button sits right behind the text's widest line,
// not at the view's right edge.
class InfoLabel : public KXView {
    Q_OBJECT

public:
    static constexpr int gap = 8;
    static constexpr int buttonSide = 18;

    explicit InfoLabel(const QString& text, KXView* parent = nullptr);

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;
    double heightForWidth(double width) const override;

    KXLabel* label = nullptr;
    KXButton* infoButton = nullptr;

signals:
    void infoClicked();
};
