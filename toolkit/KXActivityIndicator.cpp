/*
 * Draws a turning ring of fading lines. While started, a 50 ms timer advances the angle and
 * requests a repaint, and the event filter answers the backing widget's paint event by drawing the
 * ring at that angle. Callers with a clock of their own get the same drawing with the angle worked
 * out from elapsed time, without touching the timer or the stored angle. The view is hidden except
 * between start and stop.
 */
#include "KXActivityIndicator.h"

#include <QEvent>
#include <QPainter>

KXActivityIndicator::KXActivityIndicator(KXView* parent)
    : KXView(parent) {
    backingWidget->setAttribute(Qt::WA_TranslucentBackground);
    connect(&timer, &QTimer::timeout, this, &KXActivityIndicator::rotate);
    updateFixedSize();
    backingWidget->hide();
}

KXActivityIndicator::~KXActivityIndicator() {
    timer.stop();
}

void KXActivityIndicator::setSpinnerProperties(int lines, int length, int width, int radius) {
    lineCount = lines;
    lineLength = length;
    lineWidth = width;
    innerRadius = radius;
    updateFixedSize();
    update();
}

void KXActivityIndicator::updateFixedSize() {
    // The ring's outer radius counts twice: the default 20 + 15 gives a side of 70.
    const double side = 2.0 * (innerRadius + lineLength);
    fixedSize = minimumSize = maximumSize = QSizeF(side, side);
    setSuperviewNeedsLayout();
}

QSizeF KXActivityIndicator::calculateOptimalSize() const {
    const double side = 2.0 * (innerRadius + lineLength);
    return QSizeF(side, side);
}

void KXActivityIndicator::start() {
    if (!timer.isActive())
        timer.start(50);
    backingWidget->show();
}

void KXActivityIndicator::stop() {
    timer.stop();
    backingWidget->hide();
}

// A ring without lines has no step: it stands still rather than divide by zero.
int KXActivityIndicator::stepDegrees() const {
    // Whole degrees: 12 lines give 30, 7 lines give 51.
    return lineCount > 0 ? 360 / lineCount : 0;
}

void KXActivityIndicator::rotate() {
    m_angle = (m_angle + stepDegrees()) % 360;
    update();
}

void KXActivityIndicator::paint(QPainter* painter, const QRect& r) {
    paintAt(painter, r, m_angle);
}

void KXActivityIndicator::paintAnimation(QPainter* painter, const QRect& r, qint64 elapsedMs) const {
    // Whole 50 ms periods are counted, matching the timer's pace: with 12 lines, 130 ms is 2
    // steps, so 60 degrees.
    paintAt(painter, r, int(((elapsedMs / 50) * stepDegrees()) % 360));
}

void KXActivityIndicator::paintAt(QPainter* painter, const QRect& r, int angle) const {
    if (!painter || lineCount <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    painter->rotate(angle);
    for (int i = 0; i < lineCount; ++i) {
        // The first line is opaque and the last still faintly visible: with 12 lines, alpha runs
        // from 255 down to 21.
        const int alpha = int((1.0 - double(i) / lineCount) * 255);
        painter->setPen(QPen(QColor(128, 128, 128, alpha), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter->drawLine(QPointF(0, innerRadius), QPointF(0, innerRadius + lineLength));
        painter->rotate(360.0 / lineCount);
    }
    painter->restore();
}

bool KXActivityIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data() && event->type() == QEvent::Paint) {
        QPainter painter(backingWidget);
        painter.fillRect(rect(), Qt::transparent);
        paint(&painter, rect());
        // Reporting the event as handled keeps the widget's own painting from running afterwards.
        return true;
    }
    return KXView::eventFilter(watched, event);
}
