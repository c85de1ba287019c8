#pragma once

#include "KXView.h"

// Puts an ordinary widget into a view tree as a leaf: its size comes from the widget's size hint, its
// geometry is the view's rectangle.
class KXWidgetView : public KXView {
    Q_OBJECT

public:
    explicit KXWidgetView(QWidget* hosted, KXView* parent = nullptr);
    ~KXWidgetView() override;

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;
    double heightForWidth(double width) const override;

    QPointer<QWidget> hostedWidget;
};
