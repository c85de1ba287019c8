/*
 * Splits its width into equal segments and lets a left press select one. Events of the backing
 * widget arrive in eventFilter, which turns positions into indices through segmentAt and calls
 * paint() to draw with the same width-over-count split. The selected and hovered indices are the
 * shared state: each change requests an update, and the next paint reads both. Only a new
 * selection is signalled; hovering is not.
 */
#include "KXSegmentedControl.h"

#include "KXStyle.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

KXSegmentedControl::KXSegmentedControl(const QList<QString>& titles, KXView* parent)
    : KXView(parent)
    , segmentTitles(titles) {
    // Without tracking, Qt sends move events only while a button is held, so the hover colour
    // would not follow a free pointer.
    backingWidget->setAttribute(Qt::WA_MouseTracking);
    backingWidget->setCursor(Qt::PointingHandCursor);
    if (!segmentTitles.isEmpty()) {
        currentIndexValue = 0;
        emit currentIndexChanged(0);
    }
}

// The titles are not measured: four of them at the default style give 4 * 70 = 280 by 32, and
// longer text wraps in paint().
QSizeF KXSegmentedControl::calculateOptimalSize() const {
    const KXStyle* s = style();
    return QSizeF(segmentTitles.size() * s->segmentWidth, s->controlHeight);
}

int KXSegmentedControl::segmentAt(const QPoint& point) const {
    const int n = segmentTitles.size();
    // The empty case must return before the division by n below.
    if (n == 0 || !rect().contains(point)) {
        return -1;
    }
    const double segment = double(width()) / n;
    // With width 280 and four segments, x = 150 gives 150 / 70 = 2.14, so index 2. The clamp keeps
    // rounding at the right edge from yielding n.
    return std::clamp(int(point.x() / segment), 0, n - 1);
}

void KXSegmentedControl::setHoverIndex(int index) {
    if (index != hoverIndexValue) {
        hoverIndexValue = index;
        update();
    }
}

bool KXSegmentedControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int index = segmentAt(mouse->position().toPoint());
            // Pressing the selected segment again emits nothing. The index is stored before the
            // signal, so a slot that reads currentIndex() gets the new one.
            if (index >= 0 && index != currentIndexValue) {
                currentIndexValue = index;
                update();
                emit currentIndexChanged(index);
            }
        }
        return true;
    }
    case QEvent::MouseMove:
        setHoverIndex(segmentAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return true;
    case QEvent::Leave:
        setHoverIndex(-1);
        return true;
    case QEvent::Paint:
        paint();
        return true;
    default:
        return KXView::eventFilter(watched, event);
    }
}

void KXSegmentedControl::paint() {
    const int n = segmentTitles.size();
    if (n == 0) {
        return;
    }
    const KXStyle* s = style();
    const double w = width();
    const double h = height();
    const double segment = w / n;

    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(backingWidget->font());

    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), s->cornerRadius, s->cornerRadius);
    // The fills are plain rectangles; the clip stops the first and last from showing outside the
    // rounded corners.
    painter.setClipPath(outline, Qt::ReplaceClip);

    for (int i = 0; i < n; ++i) {
        // The selection keeps its accent while hovered; only unselected segments show the hover colour.
        const QColor fill = i == currentIndexValue ? s->colors[0] : i == hoverIndexValue ? s->colors[9] : s->colors[8];
        painter.fillRect(QRectF(i * segment, 0, segment, h), fill);
    }
    for (int j = 0; j < n; ++j) {
        painter.setPen(j == currentIndexValue ? s->colors[18] : s->colors[16]);
        painter.drawText(QRectF(j * segment, 0, segment, h), Qt::AlignCenter | Qt::TextWordWrap, segmentTitles[j]);
    }
    // The outline's stroke is centred on its path, so the clip would cut off its outer half at the
    // corners.
    painter.setClipping(false);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(s->colors[13], s->borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (int i = 1; i < n; ++i) {
        painter.drawLine(QPointF(i * segment, 0), QPointF(i * segment, h));
    }
    // Drawn last so that the outline covers the ends of the dividers.
    painter.setPen(QPen(s->colors[13], s->thickBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(outline);
}
