#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "KXView.h"

// A view with a given optimal size that counts its layout passes.
class ProbeView : public KXView {
public:
    explicit ProbeView(QSizeF optimal = {0, 0}, KXView* parent = nullptr)
        : KXView(parent)
        , optimal(optimal) {}

    QSizeF calculateOptimalSize() const override { return optimal; }
    void layoutSubviews() override {
        ++layouts;
        KXView::layoutSubviews();
    }

    QSizeF optimal;
    int layouts = 0;
};

// Runs the posted zero-delay calls (deferred layouts, repaints).
inline void runPendingLayouts() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The view's backing widget painted into an image of its size.
inline QImage grabView(KXView* view) {
    return view->backingWidget->grab().toImage();
}
