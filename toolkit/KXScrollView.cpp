/*
 * Scrolls one content view by moving its frame under a fixed viewport. Drags, wheel turns and
 * inertia ticks all go through setContentOffset, which clamps, moves the content and reports a
 * change. The offset grows as the content moves left or up, hence the minus signs before pointer
 * deltas. A drag leaves its last delta as velocity, which the timer then plays out after the
 * release.
 */
#include "KXScrollView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

KXScrollView::KXScrollView(KXView* parent)
    : KXView(parent) {
    backingWidget->setAcceptDrops(false);
    backingWidget->setCursor(Qt::OpenHandCursor);
    inertiaTimer.setInterval(16);
    connect(&inertiaTimer, &QTimer::timeout, this, &KXScrollView::applyInertia);
}

void KXScrollView::setContentView(KXView* view) {
    if (view == content) {
        return;
    }
    if (content) {
        content->removeFromSuperview();
    }
    content = view;
    if (content) {
        addSubview(content);
    }
    setNeedsLayout();
}

// Content 500 wide in a view of 200 allows x from 0 to 300; content smaller than the view stays at
// 0.
QPointF KXScrollView::clamped(const QPointF& point) const {
    // An invalid (negative) content size leaves no room to move, so only (0, 0) remains.
    const double maxX = std::max(contentSizeValue.width() - width(), 0.0);
    const double maxY = std::max(contentSizeValue.height() - height(), 0.0);
    return QPointF(std::max(std::min(point.x(), maxX), 0.0), std::max(std::min(point.y(), maxY), 0.0));
}

void KXScrollView::setContentSize(const QSizeF& size) {
    if (size == contentSizeValue) {
        return;
    }
    contentSizeValue = size;
    offset = clamped(offset); // silently; the content view follows at the next layout pass
    setNeedsLayout();
}

void KXScrollView::setContentOffset(const QPointF& newOffset) {
    const QPointF old = offset;
    offset = clamped(newOffset);
    // Compared after clamping, so pushing against an edge emits nothing.
    if (offset == old) {
        return;
    }
    placeContentView();
    emit contentOffsetChanged(offset);
}

void KXScrollView::placeContentView() {
    if (content) {
        content->setFrame(QRectF(-offset.x(), -offset.y(), contentSizeValue.width(), contentSizeValue.height()));
    }
}

void KXScrollView::layoutSubviews() {
    KXView::layoutSubviews();
    placeContentView();
}

void KXScrollView::stopInertia() {
    inertiaTimer.stop();
    velocityValue = QPointF(0, 0);
}

void KXScrollView::applyInertia() {
    // The velocity is in pixels per tick. It decays by friction, which must stay below 1 for this
    // test to end the timer; with 0.9, say, a velocity of 10 moves 10, 9, then 8.1 pixels.
    if (std::fabs(velocityValue.x()) + std::fabs(velocityValue.y()) < 0.5) {
        stopInertia();
        return;
    }
    setContentOffset(offset - velocityValue);
    velocityValue *= friction;
}

bool KXScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        // Clears the old velocity as well, so a press and release without a move does not start a
        // new glide.
        stopInertia();
        dragging = true;
        lastDragPosition = mouse->position().toPoint();
        backingWidget->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging) {
            break;
        }
        const QPointF p = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The velocity is the last move's delta alone: a pause before the release keeps it.
        const QPointF delta = p - lastDragPosition;
        velocityValue = delta;
        setContentOffset(offset - delta);
        lastDragPosition = p;
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging) {
            break;
        }
        dragging = false;
        backingWidget->setCursor(Qt::OpenHandCursor);
        // The sum of both axes must exceed 2, so a last move of (1, 1) stops dead and (2, 1)
        // glides on.
        if (std::fabs(velocityValue.x()) + std::fabs(velocityValue.y()) > 2) {
            inertiaTimer.start();
        }
        return true;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        stopInertia();
        QPointF d = wheel->pixelDelta();
        // Without pixel deltas the angle is used, in eighths of a degree: a common notch of 120
        // scrolls 15 pixels.
        if (d.isNull()) {
            const QPoint angle = wheel->angleDelta();
            d = QPointF(qRound(angle.x() * 0.125), qRound(angle.y() * 0.125));
        }
        setContentOffset(offset - d);
        return true;
    }
    default:
        break;
    }
    return KXView::eventFilter(watched, event);
}
