#include "KXImageView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

KXImageView::KXImageView(KXView* parent)
    : KXView(parent)
    , m_backgroundColor(style()->colors[7])
    , m_borderColor(style()->colors[15])
    , m_borderWidth(style()->imageBorderWidth) {}

void KXImageView::setImage(const QImage& image) {
    setPixmap(QPixmap::fromImage(image));
}

void KXImageView::setPixmap(const QPixmap& pixmap) {
    m_pixmap = pixmap;
    m_scaledPixmap = QPixmap();
    setSuperviewNeedsLayout();
    update();
}

void KXImageView::setBackgroundColor(const QColor& color) {
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

void KXImageView::setBorderColor(const QColor& color) {
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    update();
}

void KXImageView::setBorderWidth(int width) {
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    update();
}

void KXImageView::setContentMode(ContentMode mode) {
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    m_scaledPixmap = QPixmap();
    update();
}

QSizeF KXImageView::calculateOptimalSize() const {
    return m_pixmap.isNull() ? QSizeF(100, 100) : QSizeF(m_pixmap.size());
}

void KXImageView::layoutSubviews() {
    KXView::layoutSubviews();
    m_scaledPixmap = QPixmap();
}

void KXImageView::paint() {
    QPainter painter(backingWidget);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    painter.fillRect(r, m_backgroundColor);
    const QRectF inner = QRectF(r).adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (inner.width() > 0 && inner.height() > 0 && !m_pixmap.isNull()) {
        const QSize target = inner.size().toSize();
        if (m_scaledPixmap.isNull() || m_scaledPixmap.size() != target) {
            const Qt::AspectRatioMode aspect =
                m_contentMode == AspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
            m_scaledPixmap = m_pixmap.scaled(target, aspect, Qt::SmoothTransformation);
        }
        const QPointF origin = inner.topLeft() + QPointF((inner.width() - m_scaledPixmap.width()) / 2.0,
                                                         (inner.height() - m_scaledPixmap.height()) / 2.0);
        painter.drawPixmap(origin, m_scaledPixmap);
    }
    if (m_borderWidth > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int half = m_borderWidth / 2;
        painter.drawRect(r.adjusted(half, half, -half, -half));
    }
}

bool KXImageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget.data())
        return KXView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        paint();
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_pressed) {
            m_pressed = false;
            if (rect().contains(mouse->position().toPoint()))
                emit clicked();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return KXView::eventFilter(watched, event);
}
