#pragma once

#include <QMargins>

#include "KX.h"
#include "KXView.h"

// A row or column of views and fixed gaps. Preferred sizes come from the children; surplus space is
// shared by layout weight, a deficit is taken in proportion to how far each view is above its minimum.
class KXStackLayoutView : public KXView {
    Q_OBJECT

public:
    enum Orientation { Horizontal = 0, Vertical = 1 };

    struct LayoutItem {
        enum Kind { ViewItem = 0, GapItem = 1 };
        int kind = ViewItem;
        KXView* view = nullptr;
        int gapSize = 0;
        int alignment = KX::AlignFill;
        double size = 0;
    };

    explicit KXStackLayoutView(Orientation orientation, KXView* parent = nullptr);

    void addView(KXView* view, KX::Alignment alignment = KX::AlignFill);
    void addSpacing(int size);
    void addStretch(int factor);
    void setSpacing(int spacing);
    void setMargins(int left, int top, int right, int bottom);
    void setMargins(int all);
    void setMargins(const QMargins& margins);
    void removeAllSubviews() override;

    QSizeF calculateOptimalSize() const override;
    double heightForWidth(double width) const override;
    void layoutSubviews() override;

    Orientation orientation;
    QList<LayoutItem> items;
    int spacing = 0;
    QMargins margins;

private:
    int viewItemCount() const;
    double spacingTotal() const;
    double mainOf(const QSizeF& size) const;
    double crossOf(const QSizeF& size) const;
};
