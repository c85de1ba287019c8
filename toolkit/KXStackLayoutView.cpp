/*
 * Places views and fixed gaps one after another along a main axis, in the order of the items list.
 * The add methods append to that list and request a layout from the superview. layoutSubviews then
 * measures each item, spreads the surplus or deficit over the views, and sets their frames. The
 * size queries use the same spacing and margin rules, so the space asked for matches the space
 * laid out.
 */
#include "KXStackLayoutView.h"

#include <cmath>

namespace {
// Smaller differences count as zero, so rounding in the double arithmetic does not start or
// prolong a sharing loop.
constexpr double kTolerance = 1e-6;
}

KXStackLayoutView::KXStackLayoutView(Orientation orientation, KXView* parent)
    : KXView(parent)
    , orientation(orientation) {
    backingWidget->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void KXStackLayoutView::addView(KXView* view, KX::Alignment alignment) {
    if (!view)
        return;
    addSubview(view);
    LayoutItem item;
    item.kind = LayoutItem::ViewItem;
    item.view = view;
    item.alignment = alignment;
    items.append(item);
    setSuperviewNeedsLayout();
}

void KXStackLayoutView::addSpacing(int size) {
    LayoutItem item;
    item.kind = LayoutItem::GapItem;
    item.gapSize = size;
    // size is the working length that layout recalculates; gapSize keeps the requested one.
    item.size = size;
    items.append(item);
    setSuperviewNeedsLayout();
}

// A stretch is an empty view that takes part through its weight. Its zero minimum lets it shrink
// to nothing in a deficit. It counts as a view item, so spacing applies around it as well.
void KXStackLayoutView::addStretch(int factor) {
    auto* stretch = new KXView;
    stretch->layoutWeight = factor;
    stretch->minimumSize = QSizeF(0, 0);
    addSubview(stretch);
    LayoutItem item;
    item.view = stretch;
    items.append(item);
    setSuperviewNeedsLayout();
}

void KXStackLayoutView::setSpacing(int value) {
    if (spacing == value)
        return;
    spacing = value;
    setSuperviewNeedsLayout();
}

void KXStackLayoutView::setMargins(int left, int top, int right, int bottom) {
    setMargins(QMargins(left, top, right, bottom));
}

void KXStackLayoutView::setMargins(int all) {
    setMargins(QMargins(all, all, all, all));
}

void KXStackLayoutView::setMargins(const QMargins& value) {
    if (margins == value)
        return;
    margins = value;
    setSuperviewNeedsLayout();
}

void KXStackLayoutView::removeAllSubviews() {
    // The items hold raw view pointers, so they are dropped first; nothing run by the base call
    // can then lay out from stale entries.
    items.clear();
    KXView::removeAllSubviews();
}

int KXStackLayoutView::viewItemCount() const {
    int n = 0;
    for (const LayoutItem& item : items)
        n += item.kind == LayoutItem::ViewItem ? 1 : 0;
    return n;
}

// Spacing lies between views only and gaps do not count: three views with a spacing of 8 need 16,
// with or without a gap among them.
double KXStackLayoutView::spacingTotal() const {
    const int n = viewItemCount();
    return n >= 2 ? double(n - 1) * spacing : 0.0;
}

double KXStackLayoutView::mainOf(const QSizeF& size) const {
    return orientation == Horizontal ? size.width() : size.height();
}

double KXStackLayoutView::crossOf(const QSizeF& size) const {
    return orientation == Horizontal ? size.height() : size.width();
}

// Lengths add up along the main axis and the largest counts across it. A row of 40x20 and 60x30
// with spacing 10 and margins of 5 gives 110 + 10 by 30 + 10, so 120x40.
QSizeF KXStackLayoutView::calculateOptimalSize() const {
    double main = spacingTotal();
    double cross = 0;
    for (const LayoutItem& item : items) {
        // Gap items have no view, so every loop must test the kind before using the pointer.
        if (item.kind == LayoutItem::GapItem) {
            main += item.gapSize;
            continue;
        }
        const QSizeF e = item.view->getEffectiveOptimalSize();
        main += mainOf(e);
        cross = std::max(cross, crossOf(e));
    }
    const QSizeF content = orientation == Horizontal ? QSizeF(main, cross) : QSizeF(cross, main);
    return content + QSizeF(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// A row ignores the width and reports its tallest view. A column passes the width inside its
// margins to each view and adds up the answers.
double KXStackLayoutView::heightForWidth(double width) const {
    const double verticalMargins = margins.top() + margins.bottom();
    if (orientation == Horizontal) {
        double tallest = 0;
        for (const LayoutItem& item : items) {
            if (item.kind == LayoutItem::ViewItem)
                tallest = std::max(tallest, item.view->getEffectiveOptimalSize().height());
        }
        return tallest + verticalMargins;
    }
    const double contentWidth = width - margins.left() - margins.right();
    double total = spacingTotal() + verticalMargins;
    for (const LayoutItem& item : items)
        total += item.kind == LayoutItem::GapItem ? item.gapSize : item.view->heightForWidth(contentWidth);
    return total;
}

void KXStackLayoutView::layoutSubviews() {
    KXView::layoutSubviews();

    const double x0 = margins.left();
    const double y0 = margins.top();
    const double contentWidth = width() - margins.left() - margins.right();
    const double contentHeight = height() - margins.top() - margins.bottom();
    // With no room inside the margins the children keep the frames they had.
    if (contentWidth < 1 || contentHeight < 1 || items.isEmpty())
        return;
    const bool horizontal = orientation == Horizontal;
    const double available = horizontal ? contentWidth : contentHeight;
    const double cross = horizontal ? contentHeight : contentWidth;

    // Measuring comes first. In a column the views are asked for their height at the actual width,
    // which can differ from their optimal height.
    double total = spacingTotal();
    for (LayoutItem& item : items) {
        if (item.kind == LayoutItem::GapItem)
            item.size = item.gapSize;
        else
            item.size = horizontal ? item.view->getEffectiveOptimalSize().width() : item.view->heightForWidth(cross);
        total += item.size;
    }

    const double free = available - total;
    // With non-negative weights, a round either uses up the space or brings at least one view to
    // its limit, so this many rounds are enough.
    const int maxRounds = int(items.size()) + 1;
    if (free > kTolerance) {
        double remaining = free;
        // Surplus is shared by weight, and what a capped view cannot take goes to the others in
        // the next round. With 90 free and weights 1 and 2 the shares are 30 and 60; if the second
        // view can grow by only 20, the remaining 40 goes to the first.
        for (int round = 0; round < maxRounds; ++round) {
            double weights = 0;
            for (const LayoutItem& item : items) {
                if (item.kind == LayoutItem::ViewItem && item.size < mainOf(item.view->maximumSize))
                    weights += item.view->layoutWeight;
            }
            // No view that can still grow has a weight, so the rest stays empty after the last
            // item.
            if (weights == 0)
                break;
            double roundTotal = 0;
            for (LayoutItem& item : items) {
                if (item.kind != LayoutItem::ViewItem)
                    continue;
                const double maximum = mainOf(item.view->maximumSize);
                if (item.size >= maximum)
                    continue;
                const double grown = std::min(item.size + item.view->layoutWeight * (remaining / weights), maximum);
                roundTotal += grown - item.size;
                item.size = grown;
            }
            remaining -= roundTotal;
            if (std::fabs(remaining) < kTolerance)
                break;
        }
    } else if (free < -kTolerance) {
        // remaining is negative here. A deficit of 30 over views 40 and 20 above their minimums
        // takes 20 and 10.
        double remaining = free;
        for (int round = 0; round < maxRounds; ++round) {
            // A view already below its minimum (a short height-for-width) has no excess to give, and must
            // not be grown by a negative one.
            double excessTotal = 0;
            for (const LayoutItem& item : items) {
                if (item.kind == LayoutItem::ViewItem)
                    excessTotal += std::max(0.0, item.size - mainOf(item.view->minimumSize));
            }
            // Every view is at or below its minimum; the content then extends past the available
            // length.
            if (excessTotal == 0)
                break;
            double roundTotal = 0;
            for (LayoutItem& item : items) {
                if (item.kind != LayoutItem::ViewItem)
                    continue;
                const double excess = item.size - mainOf(item.view->minimumSize);
                if (excess <= 0)
                    continue;
                // Both values are negative, so the larger one stops the view at its minimum.
                const double delta = std::max(-excess, remaining * excess / excessTotal);
                item.size += delta;
                roundTotal += delta;
            }
            remaining -= roundTotal;
            if (std::fabs(remaining) < kTolerance)
                break;
        }
    }

    double pos = horizontal ? x0 : y0;
    bool firstView = true;
    for (const LayoutItem& item : items) {
        if (item.kind == LayoutItem::GapItem) {
            pos += item.gapSize;
            continue;
        }
        // Spacing goes before each view but the first, even right after a gap, which keeps the sum
        // equal to spacingTotal().
        if (!firstView)
            pos += spacing;
        const double length = std::max(item.size, 0.0);
        const QSizeF e = item.view->getEffectiveOptimalSize();
        QRectF r = horizontal ? QRectF(pos, y0, length, cross) : QRectF(x0, pos, cross, length);
        // Alignment acts only across the main axis, and only if there is room to spare. With a
        // cross length of 50 and a view height of 20, centring shifts the view by 15 and bottom
        // alignment by 30; without either flag it stays at the top.
        if (item.alignment != KX::AlignFill && cross > crossOf(e)) {
            if (horizontal) {
                double y = y0;
                if (item.alignment & KX::AlignVCenter)
                    y = y0 + (cross - e.height()) / 2;
                else if (item.alignment & KX::AlignBottom)
                    y = y0 + cross - e.height();
                r = QRectF(pos, y, length, e.height());
            } else {
                double x = x0;
                if (item.alignment & KX::AlignHCenter)
                    x = x0 + (cross - e.width()) / 2;
                else if (item.alignment & KX::AlignRight)
                    x = x0 + cross - e.width();
                r = QRectF(x, pos, e.width(), length);
            }
        }
        item.view->setFrame(r.normalized());
        pos += length;
        firstView = false;
    }
}
