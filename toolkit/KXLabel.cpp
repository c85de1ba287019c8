#include "KXLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

KXLabel::KXLabel(const QString& text, KXView* parent)
    : KXView(parent)
    , m_text(text)
    , m_font(style()->fonts[5])
    , m_textColor(style()->colors[16]) {
    backingWidget->setAttribute(Qt::WA_StyledBackground);
    backingWidget->setStyleSheet(QStringLiteral("background-color: transparent;"));
}

void KXLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setSuperviewNeedsLayout();
    update();
}

void KXLabel::setFont(const QFont& font) {
    if (font == m_font)
        return;
    m_font = font;
    setSuperviewNeedsLayout();
    update();
}

void KXLabel::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void KXLabel::setAlignment(KX::ContentHorizontalAlignment alignment) {
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void KXLabel::setLineBreakMode(LineBreakMode mode) {
    if (mode == m_lineBreakMode)
        return;
    m_lineBreakMode = mode;
    setSuperviewNeedsLayout();
    update();
}

void KXLabel::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

QSizeF KXLabel::calculateOptimalSize() const {
    // The width the text takes once laid out on one line, as painting lays it out, rounded up: the whole-pixel
    // advance can fall short of the text's fractional width, and glyphs from a fallback font (Japanese or Chinese
    // in a Latin face) can lay out wider than their advance; a word-wrapped label laid out at a narrower width
    // would break its text onto a line the label has no room for.
    const QFontMetricsF metrics(m_font);
    const double laidOut = metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::TextSingleLine, m_text).width();
    return QSizeF(std::ceil(std::max(metrics.horizontalAdvance(m_text), laidOut)), QFontMetrics(m_font).height());
}

double KXLabel::heightForWidth(double width) const {
    if (m_lineBreakMode != WordWrap)
        return getEffectiveOptimalSize().height();
    const double w = std::min(width, maximumSize.width());
    const QFontMetrics metrics(m_font);
    return metrics.boundingRect(QRect(0, 0, int(w), 0), Qt::AlignLeft | Qt::TextWordWrap, m_text).height();
}

void KXLabel::paint() {
    QPainter painter(backingWidget);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setFont(m_font);
    painter.setPen(m_enabled ? m_textColor : style()->colors[19]);
    const int flags = KX::textAlignmentFlags(m_alignment);
    const QRect r = rect();
    switch (m_lineBreakMode) {
    case WordWrap:
        painter.drawText(r, flags | Qt::TextWordWrap, m_text);
        break;
    case TruncateTail:
        painter.drawText(r, flags, painter.fontMetrics().elidedText(m_text, Qt::ElideRight, r.width()));
        break;
    default:
        painter.drawText(r, flags | Qt::TextSingleLine, m_text);
        break;
    }
}

bool KXLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data() && event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    return KXView::eventFilter(watched, event);
}
