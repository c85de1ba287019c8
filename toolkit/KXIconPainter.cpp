#include "KXIconPainter.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include "KXStyle.h"

void KXIconPainter::paintIcon(QPainter* painter, const KXStyle* style, IconType type, const QRect& r) {
    if (!painter || !style)
        return;
    painter->save();
    painter->setPen(QPen(style->colors[16], 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const double s = std::min(r.width(), r.height()) * 0.25;
    switch (type) {
    case ChevronRight:
        painter->drawLine(QLineF(cx - s / 2, cy - s, cx + s / 2, cy));
        painter->drawLine(QLineF(cx + s / 2, cy, cx - s / 2, cy + s));
        break;
    case ChevronDown:
        painter->drawLine(QLineF(cx - s, cy - s / 2, cx, cy));
        painter->drawLine(QLineF(cx, cy, cx + s, cy - s / 2));
        break;
    case ChevronLeft:
        painter->drawLine(QLineF(cx + s / 2, cy - s, cx - s / 2, cy));
        painter->drawLine(QLineF(cx - s / 2, cy, cx + s / 2, cy + s));
        break;
    case ChevronUp:
        painter->drawLine(QLineF(cx - s, cy + s / 2, cx, cy));
        painter->drawLine(QLineF(cx, cy, cx + s, cy + s / 2));
        break;
    }
    painter->restore();
}
