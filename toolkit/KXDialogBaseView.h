#pragma once

#include "KXButton.h"
#include "KXDialogContentView.h"

class KXLabel;
class KXStackLayoutView;

// The standard dialog frame: an optional title with separators, a content stack that subclasses fill and
// a row of action buttons; 450 wide and as high as its content needs at that width.
class KXDialogBaseView : public KXDialogContentView {
    Q_OBJECT

public:
    enum DialogStyle { Titled = 0, Untitled = 1 };

    explicit KXDialogBaseView(DialogStyle style = Titled);

    void setTitle(const QString& title);
    KXButton* addActionButton(const QString& text, KXButton::ButtonStyle style);

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;

    KXStackLayoutView* contentStack = nullptr;
    KXStackLayoutView* buttonRow = nullptr;
    int dialogStyle;
    KXStackLayoutView* mainStack = nullptr;
    KXLabel* titleLabel = nullptr;
};
