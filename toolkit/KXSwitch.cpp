/*
 * Shows an on/off state as a knob sliding in a rounded track. A left press flips checked and emits
 * toggled, which the constructor connects to onStateChanged; that slot starts two property
 * animations, and their setters store each step and request a repaint. setCheckedWithoutAnimation
 * skips this path: it jumps to the end state and emits nothing.
 */
#include "KXSwitch.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

KXSwitch::KXSwitch(KXView* parent)
    : KXView(parent)
    , m_trackColor(style()->colors[20]) {
    // The animations find their targets by property name, so the strings must match the declared
    // properties. As children of the switch they are deleted with it.
    handleAnimation = new QPropertyAnimation(this, "handlePosition", this);
    trackColorAnimation = new QPropertyAnimation(this, "trackColor", this);
    backingWidget->setCursor(Qt::PointingHandCursor);
    // Has to follow the creation of both animations, because it stops them.
    setCheckedWithoutAnimation(false);
    const int duration = style()->animationDuration;
    handleAnimation->setDuration(duration);
    trackColorAnimation->setDuration(duration);
    // Only the knob is eased; the colour keeps the default linear curve.
    handleAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    minimumSize = QSizeF(50, 25);
    connect(this, &KXSwitch::toggled, this, &KXSwitch::onStateChanged);
}

void KXSwitch::setCheckedWithoutAnimation(bool on) {
    checked = on;
    // A running animation would overwrite the values set below on its next step.
    handleAnimation->stop();
    trackColorAnimation->stop();
    m_handlePosition = on ? 1.0 : 0.0;
    m_trackColor = style()->colors[on ? 0 : 20];
    update();
}

void KXSwitch::setHandlePosition(double position) {
    m_handlePosition = position;
    update();
}

void KXSwitch::setTrackColor(const QColor& color) {
    m_trackColor = color;
    update();
}

void KXSwitch::onStateChanged(bool on) {
    handleAnimation->stop();
    trackColorAnimation->stop();
    // Starting from the current value lets a press in mid-motion turn the knob around: at 0.4 it
    // goes back from 0.4 instead of jumping to an end first.
    handleAnimation->setStartValue(m_handlePosition);
    handleAnimation->setEndValue(on ? 1.0 : 0.0);
    trackColorAnimation->setStartValue(m_trackColor);
    trackColorAnimation->setEndValue(style()->colors[on ? 0 : 20]);
    // Both objects are reused for the next toggle, so they must not be deleted when they stop.
    handleAnimation->start(QAbstractAnimation::KeepWhenStopped);
    trackColorAnimation->start(QAbstractAnimation::KeepWhenStopped);
}

QSizeF KXSwitch::calculateOptimalSize() const {
    return QSizeF(50, 25);
}

void KXSwitch::paint() {
    const KXStyle* s = style();
    const int w = width();
    const int h = height();
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = (h - 2) * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_trackColor);
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), r, r);

    // At height 25 the track radius r is 11.5, so with an inset of 3 the knob's radius is 8.5 and
    // its diameter 17.
    const double k = r - s->switchKnobInset;
    const double d = 2 * k;
    // Depends on checked, not on the animation, so the mark is there at once; the knob is drawn
    // later and uncovers it while moving right.
    if (checked) {
        painter.setPen(QPen(s->colors[18], s->switchCheckmarkWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const double side = 0.6 * d;
        const double top = (h - side) * 0.5;
        const double left = k + s->switchCheckmarkOffset + s->switchKnobInset - side * 0.5;
        const QPointF corner(left + side / 2.5, top + side);
        painter.drawLine(QPointF(left, top + side * 0.5), corner);
        painter.drawLine(corner, QPointF(left + side, top + 0.2 * side));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(s->colors[21]);
    // At width 50 the travel is 50 - 17 - 6 = 27, so the knob's left edge moves from 3 to 30.
    const double x = m_handlePosition * (w - d - 2 * s->switchKnobInset) + s->switchKnobInset;
    painter.drawEllipse(QRectF(x, (h - d) * 0.5, d, d));
}

bool KXSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data()) {
        if (event->type() == QEvent::Paint) {
            paint();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Flipped before the signal, so slots that query the switch see the new state.
            checked = !checked;
            emit toggled(checked);
            return true;
        }
    }
    return KXView::eventFilter(watched, event);
}
