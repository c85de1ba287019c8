/*
 * Maps an integer value onto a filled bar and a caption. The setters store their input and request
 * a repaint. The event filter then hands the paint event to paint(), where bar and percentage both
 * come from fraction().
 */
#include "KXProgressBar.h"

#include <QEvent>
#include <QPainter>
#include <QtGlobal>

KXProgressBar::KXProgressBar(KXView* parent)
    : KXView(parent)
    , m_format(style()->progressFormat) {}

void KXProgressBar::setRange(int minimum, int maximum) {
    // The value is not clamped here: 80 under a new range of 0 to 50 stays 80 in the text, while
    // the bar shows full.
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void KXProgressBar::setValue(int value) {
    // The minimum wins when the range is crossed.
    const int bounded = std::max(m_minimum, std::min(value, m_maximum));
    if (bounded == m_value)
        return;
    m_value = bounded;
    update();
}

void KXProgressBar::setFormat(const QString& format) {
    if (format == m_format)
        return;
    m_format = format;
    update();
}

double KXProgressBar::fraction() const {
    if (m_minimum >= m_maximum)
        return 0.0;
    // Subtracting as doubles keeps wide int ranges from overflowing; 75 in 50 to 150 gives 0.25.
    const double f = (double(m_value) - m_minimum) / (double(m_maximum) - m_minimum);
    return std::clamp(f, 0.0, 1.0);
}

QString KXProgressBar::text() const {
    QString result = m_format;
    // Rounding shows 100 a little early: 999 of 1000 reads as 100.
    result.replace(QStringLiteral("%p"), QString::number(qRound(fraction() * 100)));
    result.replace(QStringLiteral("%v"), QString::number(m_value));
    result.replace(QStringLiteral("%m"), QString::number(m_maximum));
    return result;
}

void KXProgressBar::paint() {
    const KXStyle* s = style();
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QRectF frameRect = r.adjusted(1, 1, -1, -1);
    painter.setBrush(s->colors[8]);
    painter.setPen(QPen(s->colors[12], 1));
    painter.drawRoundedRect(frameRect, s->cornerRadius, s->cornerRadius);
    const double f = fraction();
    if (f > 0) {
        painter.setBrush(s->colors[0]);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(
            QRectF(frameRect.x() + 1, frameRect.y() + 1, (frameRect.width() - 2) * f, frameRect.height() - 2),
            s->cornerRadius - 1, s->cornerRadius - 1);
    }
    painter.setPen(s->colors[16]);
    painter.setFont(backingWidget->font());
    painter.drawText(r, Qt::AlignCenter, text());
}

bool KXProgressBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data() && event->type() == QEvent::Paint) {
        paint();
        // Consumed, so the widget does not paint itself over the bar.
        return true;
    }
    return KXView::eventFilter(watched, event);
}
