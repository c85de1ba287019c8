/*
 * Lays out, paints and measures one drop-down row and tracks its hover state.
 * computeItemCellLayout() is the single source of geometry: measuring, label placement and
 * painting all go through it, so they agree on the text width. The cell paints the background,
 * icon and arrow, while a child label draws the text. Hovering starts a timer that may end in a
 * tooltip request, and leaving cancels it. A cell is configured before use and cleared by
 * prepareForReuse() before it shows another row.
 */
#include "KXDropdownItemCell.h"

#include "DisplayItem.h"
#include "KXLabel.h"
#include "KXStyle.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ReuseIdentifiers {
const QString ItemCell = QStringLiteral("ItemCell");
const QString SeparatorCell = QStringLiteral("SeparatorCell");
} // namespace ReuseIdentifiers

ItemCellLayout computeItemCellLayout(const DisplayItem* item, const KXStyle* style, const QRectF& r) {
    ItemCellLayout layout;
    // Without an item every rectangle stays empty and no arrow is set.
    if (!item) {
        return layout;
    }
    const double padding = style->dropdownPadding;
    const double chevron = style->dropdownChevronSize;
    const double iconSize = style->dropdownIconSize;
    const double gap = style->dropdownIconSpacing;
    double left = r.x() + padding;
    double right = r.x() + r.width() - padding;
    // Each part takes its space from the left or right edge, and the text gets what remains. For a
    // branch in a row 200 wide with padding 10, chevron 12 and gap 6, the arrow spans 178 to 190
    // and the text runs from 10 to 172. An icon of 16 moves the text start to 32.
    if (item->type == DisplayItem::Branch) {
        layout.hasArrow = true;
        layout.arrowIcon = KXIconPainter::ChevronRight;
        layout.arrowRect = QRectF(right - chevron, (r.height() - chevron) / 2, chevron, chevron);
        right -= chevron + gap;
    } else if (item->type == DisplayItem::Back) {
        layout.hasArrow = true;
        layout.arrowIcon = KXIconPainter::ChevronLeft;
        layout.arrowRect = QRectF(left, (r.height() - chevron) / 2, chevron, chevron);
        left += chevron + gap;
    }
    if (!item->icon.isNull()) {
        layout.iconRect = QRectF(left, (r.height() - iconSize) / 2, iconSize, iconSize);
        left += iconSize + gap;
    }
    layout.textRect = QRectF(left, r.y(), right - left, r.height());
    return layout;
}

KXDropdownItemCell::KXDropdownItemCell(KXView* parent)
    : KXTableViewCell(ReuseIdentifiers::ItemCell, parent) {
    backingWidget->setAttribute(Qt::WA_MouseTracking);
    textLabel = new KXLabel(QString(), this);
    tooltipTimer.setInterval(400);
    tooltipTimer.setSingleShot(true);
    connect(&tooltipTimer, &QTimer::timeout, this, &KXDropdownItemCell::onTooltipTimerFired);
}

void KXDropdownItemCell::configureForDisplayItem(const DisplayItem* item, KXDropdown::DropdownContentMode mode) {
    // Only the pointer is kept, so the display item must stay alive until the cell is configured
    // again or prepared for reuse.
    shown = item;
    if (!item) {
        textLabel->setText(QString());
        return;
    }
    const KXStyle* s = style();
    textLabel->setText(item->text);
    textLabel->setLineBreakMode(mode == KXDropdown::Wrap ? KXLabel::WordWrap : KXLabel::TruncateTail);
    textLabel->setAlignment(KX::Left);
    // Back and header rows share a font and text colour, but only the back row gets the hand
    // cursor.
    if (item->type == DisplayItem::Back || item->type == DisplayItem::Header) {
        textLabel->setFont(s->fonts[8]);
        textLabel->setTextColor(s->colors[26]);
        backingWidget->setCursor(item->type == DisplayItem::Back ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        textLabel->setFont(s->fonts[7]);
        textLabel->setTextColor(item->enabled ? s->colors[24] : s->colors[25]);
        backingWidget->setCursor(item->enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    setNeedsLayout();
    update();
}

void KXDropdownItemCell::prepareForReuse() {
    KXTableViewCell::prepareForReuse();
    // Dropping the item, the hover state and the pending timer keeps a recycled cell from showing
    // a highlight or tooltip that belongs to its former row.
    shown = nullptr;
    hovered = false;
    textLabel->setText(QString());
    tooltipTimer.stop();
    textLabel->setFrame(QRectF(0, 0, 0, 0));
}

double KXDropdownItemCell::heightForWidth(double width) const {
    if (!shown) {
        return 0;
    }
    const KXStyle* s = style();
    // Only the text width is read from this layout, so a row height of 0 does no harm.
    const ItemCellLayout layout = computeItemCellLayout(shown, s, QRectF(0, 0, width, 0));
    const double h = textLabel->heightForWidth(layout.textRect.width()) + 2 * s->dropdownRowPadding;
    // The style's row height is a lower bound. With a row padding of 4 and a minimum of 28, a
    // label 14 high gives 22 and so 28, while one 28 high gives 36.
    const double minimum = shown->type == DisplayItem::Back     ? s->dropdownBackRowHeight
                           : shown->type == DisplayItem::Header ? s->dropdownGroupRowHeight
                                                                : s->dropdownRowHeight;
    return std::max(h, minimum);
}

void KXDropdownItemCell::layoutSubviews() {
    KXView::layoutSubviews();
    if (shown) {
        textLabel->setFrame(computeItemCellLayout(shown, style(), QRectF(rect())).textRect);
    }
}

bool KXDropdownItemCell::isLive() const {
    // Cells without an item or with a disabled one skip the custom painting and hover handling in
    // eventFilter().
    return shown && shown->enabled;
}

void KXDropdownItemCell::setHovered(bool value) {
    hovered = value;
    update();
    if (!tooltipsEnabled) {
        return;
    }
    // The request waits for the full interval, and leaving earlier cancels it. The hide signal
    // goes out on every leave, whether or not a bubble was requested.
    if (value) {
        tooltipTimer.start();
    } else {
        tooltipTimer.stop();
        emit hideTooltipRequested();
    }
}

void KXDropdownItemCell::handleHover(bool inside) {
    // Repeated reports of the same state are dropped, so they don't restart the tooltip timer.
    if (inside == hovered) {
        return;
    }
    if (inside && QGuiApplication::mouseButtons() != Qt::NoButton) {
        return; // no highlight while a button is held (a drag over the list)
    }
    setHovered(inside);
}

bool KXDropdownItemCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget && isLive()) {
        switch (event->type()) {
        case QEvent::Paint:
            paint();
            return false; // the label paints the text on top
        case QEvent::Enter:
            // As in handleHover(), entering with a button held doesn't highlight the row.
            if (!hovered && QGuiApplication::mouseButtons() == Qt::NoButton) {
                setHovered(true);
            }
            return true;
        case QEvent::Leave:
            if (hovered) {
                setHovered(false);
            }
            return true;
        default:
            break;
        }
    }
    return KXTableViewCell::eventFilter(watched, event);
}

void KXDropdownItemCell::paint() {
    const KXStyle* s = style();
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The back row keeps its own background even while hovered.
    if (shown->type == DisplayItem::Back) {
        painter.fillRect(rect(), s->colors[32]);
    } else if (hovered) {
        painter.fillRect(rect(), s->colors[28]);
    }
    const ItemCellLayout layout = computeItemCellLayout(shown, s, QRectF(rect()));
    // The rectangle is empty when the item has no icon.
    if (!layout.iconRect.isEmpty()) {
        shown->icon.paint(&painter, layout.iconRect.toRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    if (layout.hasArrow) {
        KXIconPainter::paintIcon(&painter, s, layout.arrowIcon, layout.arrowRect.toRect());
    }
}

void KXDropdownItemCell::onTooltipTimerFired() {
    const QString text = textLabel->text();
    if (!shown || text.isEmpty()) {
        return;
    }
    // Compared on one line, so a wrapped row also counts as cut.
    const QString elided = QFontMetrics(textLabel->font()).elidedText(text, Qt::ElideRight, textLabel->width());
    if (elided != text) {
        emit showTooltipRequested(text, QCursor::pos());
    }
}
