#include "KXHueSliderControl.h"

#include "KXStyle.h"

#include <QColor>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

KXHueSliderControl::KXHueSliderControl(KXView* parent)
    : KXView(parent) {}

void KXHueSliderControl::setHue(int hue) {
    if (hue >= 0 && hue != hueValue) {
        hueValue = hue;
        update();
    }
}

QSizeF KXHueSliderControl::calculateOptimalSize() const {
    return QSizeF(30, 200);
}

void KXHueSliderControl::pickAt(double y) {
    const int inset = style()->hueSliderInset;
    const int span = height() - 2 * inset;
    if (span <= 0) {
        return; // too small to hold a strip
    }
    const int py = qRound(y);
    const int h = std::clamp(int(double(py - inset) / span * 359.0), 0, 359);
    if (h != hueValue) {
        hueValue = h;
        emit hueChanged(h);
        update();
    }
}

bool KXHueSliderControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pickAt(static_cast<QMouseEvent*>(event)->position().y());
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            pickAt(mouse->position().y());
        }
        return true;
    }
    case QEvent::Paint:
        paint();
        return true;
    default:
        return KXView::eventFilter(watched, event);
    }
}

void KXHueSliderControl::paint() {
    const KXStyle* s = style();
    const int w = width();
    const int h = height();
    const int inset = s->hueSliderInset;
    const int thickness = s->hueSliderHandleThickness;

    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient rainbow(0, 0, 0, h);
    for (int i = 0; i < 360; ++i) {
        rainbow.setColorAt(i / 359.0, QColor::fromHsv(i, 255, 255));
    }
    painter.fillRect(QRect(inset, inset, w - 2 * inset, h - 2 * inset), rainbow);

    const double y = inset + hueValue / 359.0 * (h - 2 * inset) - thickness / 2.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, s->hueSliderOuterOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(QRectF(0, y, w - 1, thickness));
    painter.setPen(QPen(Qt::black, s->hueSliderInnerOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(QRectF(1, y + 1, w - 3, thickness - 2));
}
