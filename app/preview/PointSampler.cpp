#include "PointSampler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

PointSampler::PointSampler(bool isOriginal, QWidget* parent)
    : QWidget(parent)
    , m_isOriginal(isOriginal) {
    setMinimumSize(side, side);
    setMaximumSize(side, side);
    resize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
}

void PointSampler::setValidBounds(const QRect& bounds) {
    m_validBounds = bounds;
}

QPointF PointSampler::centre() const {
    return QPointF(pos() + rect().center());
}

void PointSampler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(Qt::white), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    if (dashed) {
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({1, 2, 1, 2});
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(2, 2, 16, 16));
}

void PointSampler::mousePressEvent(QMouseEvent* event) {
    // Any press is taken here, so that it never reaches the image beneath; only the left button drags.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    dragStartGlobalPos = event->globalPosition();
    dragStartPos = frameGeometry().topLeft();
    setCursor(Qt::ClosedHandCursor);
    emit dragStarted();
    emit pointSamplerMoved(centre());
}

void PointSampler::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QPoint p = dragStartPos + (event->globalPosition() - dragStartGlobalPos).toPoint();
    if (m_validBounds.isValid()) {
        const QPoint middle = rect().center();
        QPoint c = p + middle;
        c.setX(c.x() < m_validBounds.left() ? m_validBounds.left() : std::min(c.x(), m_validBounds.right()));
        c.setY(c.y() < m_validBounds.top() ? m_validBounds.top() : std::min(c.y(), m_validBounds.bottom()));
        p = c - middle;
    }
    move(p);
    event->accept();
    emit pointSamplerMoved(centre());
}

void PointSampler::mouseReleaseEvent(QMouseEvent* event) {
    setCursor(Qt::OpenHandCursor);
    event->accept();
    emit dragFinished();
}
