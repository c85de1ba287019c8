#pragma once

#include "KXView.h"

// One area of the main window: a plain view that gives its single content view its whole rectangle. The main
// window places the areas; what they hold lays itself out inside.
template <typename Content>
class ContentArea : public KXView {
public:
    explicit ContentArea(KXView* parent = nullptr)
        : KXView(parent) {}

    void layoutSubviews() override {
        KXView::layoutSubviews();
        if (content)
            content->setFrame(QRectF(rect()));
    }

    Content* content = nullptr;
};
