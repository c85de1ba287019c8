/*
 * Draws one straight line through the middle of its view, shortened by the insets and as thick as
 * the numeric separator type, by taking over the backing widget's paint event.
 */
#include "KXSeparatorLine.h"

#include <QEvent>
#include <QPainter>

KXSeparatorLine::KXSeparatorLine(Qt::Orientation orientation, KXView* parent)
    : KXSeparatorLine(orientation, Regular, parent) {}

// The default insets shorten the line only along its own direction. The colour is copied from the
// style here, so a later style change does not reach it.
KXSeparatorLine::KXSeparatorLine(Qt::Orientation orientation, SeparatorType type, KXView* parent)
    : KXView(parent)
    , orientation(orientation)
    , horizontalInset(orientation == Qt::Horizontal ? 24 : 0)
    , verticalInset(orientation == Qt::Horizontal ? 0 : 8)
    , separatorType(type)
    , lineColor(style()->colors[11]) {
    backingWidget->setStyleSheet(QStringLiteral("background: transparent;"));
}

void KXSeparatorLine::setMargins(int horizontal, int vertical) {
    horizontalInset = horizontal;
    verticalInset = vertical;
    update();
}

QSizeF KXSeparatorLine::calculateOptimalSize() const {
    // 20 is only a nominal length.
    return orientation == Qt::Horizontal ? QSizeF(20, separatorType) : QSizeF(separatorType, 20);
}

void KXSeparatorLine::paint() {
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    // Flat caps add no length beyond the insets: at width 200 and inset 24 the line runs from 24
    // to 175.
    painter.setPen(QPen(lineColor, separatorType, Qt::SolidLine, Qt::FlatCap));
    const int w = width();
    const int h = height();
    if (orientation == Qt::Horizontal)
        painter.drawLine(horizontalInset, h / 2, w - 1 - horizontalInset, h / 2);
    else
        painter.drawLine(w / 2, verticalInset, w / 2, h - 1 - verticalInset);
}

bool KXSeparatorLine::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data() && event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    return KXView::eventFilter(watched, event);
}
