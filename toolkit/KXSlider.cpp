/*
 * Turns left-button drags along a groove into an integer within a range. eventFilter tracks the
 * drag with m_pressed and sends positions to updateFromPosition, which hands a candidate to
 * storeValue, where changes to m_value are made and announced. Values set by code take the same
 * route, so valueChanged covers both sources while sliderMoved reports only the user's changes.
 * paint() goes the other way, from value to handle position.
 */
#include "KXSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtGlobal>

KXSlider::KXSlider(Qt::Orientation orientation, KXView* parent)
    : KXView(parent)
    , orientation(orientation) {
    backingWidget->setCursor(Qt::PointingHandCursor);
}

int KXSlider::bounded(int value) const {
    // If the minimum exceeds the maximum, the minimum wins; std::clamp would be undefined for such
    // a range.
    return std::max(std::min(value, m_maximum), m_minimum);
}

bool KXSlider::storeValue(int value) {
    const int v = bounded(value);
    if (v == m_value)
        return false;
    // Stored before the signal, so a slot that sets the same value again stops at the equality
    // test above.
    m_value = v;
    update();
    emit valueChanged(m_value);
    return true;
}

void KXSlider::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    storeValue(m_value);
    // The handle's place depends on the range too, so a repaint is needed even when the value
    // stayed the same.
    update();
}

void KXSlider::setValue(int value) {
    storeValue(value);
}

void KXSlider::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    backingWidget->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSizeF KXSlider::calculateOptimalSize() const {
    return QSizeF(150, style()->controlHeight);
}

// Half a control height at each end maps to the extremes. With width 182 and height 32 the span is
// 150, so x = 91 gives (91 - 16) / 150 = 0.5, which is 50 in a range of 0 to 100.
void KXSlider::updateFromPosition(const QPoint& p) {
    const double k = style()->controlHeight;
    const double span = width() - k;
    // A slider no wider than its handle extent maps every position to the start.
    const double t = span > 0 ? std::clamp((p.x() - k * 0.5) / span, 0.0, 1.0) : 0.0;
    // The subtraction is done in double because the difference of two ints can overflow an int.
    const int candidate = m_minimum + qRound(t * (double(m_maximum) - m_minimum));
    if (candidate == m_value)
        return;
    storeValue(candidate);
    emit sliderMoved(m_value);
}

void KXSlider::paint() {
    const KXStyle* s = style();
    const int w = width();
    const int h = height();
    // An empty range would divide zero by zero; it puts the handle at the start instead.
    const double f = m_minimum < m_maximum ? (double(m_value) - m_minimum) / (double(m_maximum) - m_minimum) : 0.0;
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double grooveY = (h - 2) * 0.5;
    painter.setBrush(m_enabled ? QColor(QStringLiteral("lightgrey")) : s->colors[10]);
    painter.drawRoundedRect(QRectF(0, grooveY, w, 2), 1, 1);
    const QRectF handle(f * (w - 16), (h - 16) * 0.5, 16, 16);
    const QColor fill = m_enabled ? s->colors[0] : s->colors[19];
    painter.setBrush(fill);
    // The filled part ends under the handle's centre, 8 being half its width of 16.
    painter.drawRoundedRect(QRectF(0, grooveY, f * (w - 16) + 8, 2), 1, 1);
    if (m_enabled) {
        painter.setBrush(QColor::fromRgba64(0, 0, 0, 0x1919));
        painter.drawEllipse(QRectF(handle.x(), handle.y(), 20, 20));
    }
    painter.setBrush(fill);
    painter.drawEllipse(handle);
}

bool KXSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget.data())
        return KXView::eventFilter(watched, event);
    // Painting comes before the enabled test, so a disabled slider is still drawn.
    if (event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    if (!m_enabled)
        return KXView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Set before the signal so that slots see isPressed() as true; sliderPressed also precedes
        // any value change caused by the same press.
        m_pressed = true;
        emit sliderPressed();
        updateFromPosition(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (!m_pressed)
            break;
        updateFromPosition(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !m_pressed)
            break;
        m_pressed = false;
        emit sliderReleased();
        return true;
    default:
        break;
    }
    return KXView::eventFilter(watched, event);
}
