/*
 * Draws a fading strip with a chevron and turns mouse events over it into scroll signals. The
 * event filter paints first, whether active or not, and handles the mouse only while active.
 * Entering starts the repeat timer, whose timeout is forwarded as scrollRequested; leaving or
 * deactivating stops it. A left press emits clicked at once, without waiting for the release.
 */
#include "KXScrollIndicator.h"

#include "KXIconPainter.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

KXScrollIndicator::KXScrollIndicator(IndicatorDirection direction, KXView* parent)
    : KXView(parent)
    , indicatorDirection(direction) {
    // Enter, leave and press must reach this widget, or neither signal would fire.
    backingWidget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    backingWidget->setAttribute(Qt::WA_MouseTracking);
    backingWidget->setCursor(Qt::PointingHandCursor);
    repeatTimer.setInterval(30);
    connect(&repeatTimer, &QTimer::timeout, this, &KXScrollIndicator::scrollRequested);
}

void KXScrollIndicator::setActive(bool value) {
    if (value == active) {
        return;
    }
    active = value;
    if (!active) {
        // Must stop here: once inactive, the event filter no longer handles the leave event that
        // would otherwise stop the timer.
        repeatTimer.stop();
    }
    backingWidget->setVisible(active);
    update();
}

bool KXScrollIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXView::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    if (!active) {
        return KXView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit clicked();
            return true;
        }
        break;
    case QEvent::Enter:
        repeatTimer.start();
        return true;
    case QEvent::Leave:
        repeatTimer.stop();
        return true;
    default:
        break;
    }
    return KXView::eventFilter(watched, event);
}

void KXScrollIndicator::paint() {
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    QPointF start;
    QPointF end;
    KXIconPainter::IconType icon = KXIconPainter::ChevronUp;
    // Each gradient runs from the outer edge inwards, so start is the side the chevron points to.
    switch (indicatorDirection) {
    case Top:
        start = QPointF(r.left(), r.top());
        end = QPointF(r.left(), r.bottom());
        icon = KXIconPainter::ChevronUp;
        break;
    case Right:
        start = QPointF(r.right(), r.top());
        end = QPointF(r.left(), r.top());
        icon = KXIconPainter::ChevronRight;
        break;
    case Bottom:
        start = QPointF(r.left(), r.bottom());
        end = QPointF(r.left(), r.top());
        icon = KXIconPainter::ChevronDown;
        break;
    case Left:
        start = QPointF(r.left(), r.top());
        end = QPointF(r.right(), r.top());
        icon = KXIconPainter::ChevronLeft;
        break;
    }
    // Opaque at the edge, clear from four fifths inwards.
    QLinearGradient fade(start, end);
    fade.setColorAt(0.0, QColor(255, 255, 255, 255));
    // With start and end 40 pixels apart, the white is half gone at 16 and fully gone from 32 on.
    fade.setColorAt(0.8, QColor(255, 255, 255, 0));
    painter.fillRect(r, fade);
    if (active) {
        // Set after the fade, so that only the chevron is half transparent.
        painter.setOpacity(0.5);
        KXIconPainter::paintIcon(&painter, style(), icon, r);
    }
}
