#include "KXDropdownTooltipView.h"

#include "KXLabel.h"
#include "KXStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

KXDropdownTooltipView::KXDropdownTooltipView(QWidget* parentWindow)
    : KXView(nullptr) {
    backingWidget->setParent(parentWindow, Qt::ToolTip | Qt::FramelessWindowHint);
    backingWidget->setAttribute(Qt::WA_TranslucentBackground);
    textLabel = new KXLabel(QString(), this);
    textLabel->setLineBreakMode(KXLabel::WordWrap);
    textLabel->setTextColor(style()->colors[34]);
    textLabel->setFont(style()->fonts[2]);
}

void KXDropdownTooltipView::setText(const QString& text) {
    textLabel->setText(text);
    setNeedsLayout();
}

QSizeF KXDropdownTooltipView::calculateOptimalSize() const {
    const KXStyle* s = style();
    const QMargins& padding = s->tooltipPadding;
    const int horizontal = padding.left() + padding.right();
    const int vertical = padding.top() + padding.bottom();
    const double maxWidth = s->tooltipMaxWidth;
    const QFontMetrics metrics(textLabel->font());
    const double advance = metrics.horizontalAdvance(textLabel->text());
    double w = advance + horizontal;
    double h = metrics.height() + vertical;
    if (w > maxWidth) {
        w = maxWidth;
        h = textLabel->heightForWidth(maxWidth - horizontal) + vertical;
    }
    return QSizeF(std::max(w, double(horizontal)) + 2, std::max(h, double(vertical)) + 2);
}

void KXDropdownTooltipView::layoutSubviews() {
    KXView::layoutSubviews();
    textLabel->setFrame(QRectF(rect().marginsRemoved(style()->tooltipPadding)));
}

bool KXDropdownTooltipView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget && event->type() == QEvent::Paint) {
        const KXStyle* s = style();
        QPainter painter(backingWidget);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(s->colors[35]);
        painter.setBrush(s->colors[33]);
        painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), s->tooltipCornerRadius, s->tooltipCornerRadius,
                                Qt::AbsoluteSize);
    }
    return KXView::eventFilter(watched, event);
}
