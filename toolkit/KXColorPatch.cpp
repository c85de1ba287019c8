/*
 * Paints one rounded, bordered colour swatch and handles its input through the backing widget's
 * event filter. Setters store a value and request a repaint, and paint() reads the fields and the
 * current style each time.
 */
#include "KXColorPatch.h"

#include "KXStyle.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

KXColorPatch::KXColorPatch(const QColor& color, KXView* parent)
    : KXView(parent)
    , patchColor(color) {
    backingWidget->setCursor(Qt::PointingHandCursor);
}

void KXColorPatch::setColor(const QColor& color) {
    // An unchanged colour costs no repaint.
    if (color != patchColor) {
        patchColor = color;
        update();
    }
}

void KXColorPatch::setCornerRadius(int value) {
    if (value != radius) {
        radius = value;
        update();
    }
}

QSizeF KXColorPatch::calculateOptimalSize() const {
    return QSizeF(20, 20);
}

bool KXColorPatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget) {
        if (event->type() == QEvent::Paint) {
            paint();
            return true;
        }
        // The click is reported on press, not on release, and carries the current colour so that a
        // receiver need not know which patch sent it.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit clicked(patchColor);
            return true;
        }
    }
    return KXView::eventFilter(watched, event);
}

void KXColorPatch::paint() {
    const KXStyle* s = style();
    const int r = radius < 0 ? s->colorPatchCornerRadius : radius;
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel inset leaves room for the border, which is stroked half outside the path; a 20
    // by 20 patch fills 18 by 18.
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), r, r, Qt::AbsoluteSize);
    painter.fillPath(path, patchColor);
    painter.strokePath(path, QPen(s->colors[12], s->borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
}
