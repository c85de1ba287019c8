#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>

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

// The view painted on an opaque background, with no window background of its own.
inline QImage renderView(KXView* view, QColor background = Qt::white) {
    QImage image(view->backingWidget->size(), QImage::Format_ARGB32);
    image.fill(background);
    view->backingWidget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The darkest opaque pixel's red channel (the text pixels of black or grey text on white).
inline int darkestRed(const QImage& image) {
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qRed(image.pixel(x, y)));
    return darkest;
}
