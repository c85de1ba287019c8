#include "KXTableView.h"

#include "KXDropdownItemCell.h"
#include "KXTableViewCell.h"
#include "KXTableViewDataSource.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

KXTableView::KXTableView(KXView* parent)
    : KXScrollView(parent) {
    container = new KXView(nullptr);
    setContentView(container);
    connect(this, &KXScrollView::contentOffsetChanged, this, &KXTableView::updateVisibleCells);
}

KXTableView::~KXTableView() {
    // Visible cells go with the container; pooled ones live outside the view tree.
    for (const QList<KXTableViewCell*>& cells : std::as_const(reusePool)) {
        qDeleteAll(cells);
    }
    reusePool.clear();
}

void KXTableView::setDataSource(KXTableViewDataSource* dataSource) {
    source = dataSource;
    reloadData();
}

void KXTableView::recycle(KXTableViewCell* cell) {
    cell->prepareForReuse();
    cell->backingWidget->hide();
    cell->removeFromSuperview();
    reusePool[cell->reuseIdentifier()].append(cell);
}

void KXTableView::reloadData() {
    if (!source) {
        return;
    }
    for (KXTableViewCell* cell : std::as_const(visible)) {
        recycle(cell);
    }
    visible.clear();
    heights.clear();
    offsets.clear();
    geometryDirty = true;
    setNeedsLayout(); // rows are measured and cells made in the next layout pass
}

KXTableViewCell* KXTableView::dequeueReusableCell(const QString& identifier) {
    auto it = reusePool.find(identifier);
    if (it == reusePool.end() || it->isEmpty()) {
        return nullptr;
    }
    return it->takeFirst(); // the cell recycled longest ago goes first
}

void KXTableView::layoutSubviews() {
    // Rows are measured before the container is placed: placing it first would give it the content size
    // of before a reload, and the new cells would be clipped by that stale rectangle until another pass.
    if (source) {
        updateAllRowGeometries();
    }
    KXScrollView::layoutSubviews();
    if (source) {
        updateVisibleCells();
    }
}

void KXTableView::updateAllRowGeometries() {
    const double w = width();
    if (!geometryDirty && std::fabs(w - lastLayoutWidth) <= 1e-6) {
        return;
    }
    lastLayoutWidth = w;
    const int n = std::max(source->numberOfRows(this), 0);
    heights.resize(n);
    offsets.resize(n);
    double y = 0;
    for (int i = 0; i < n; ++i) {
        offsets[i] = y;
        heights[i] = source->heightForRow(this, i);
        y += heights[i];
    }
    setContentSize(QSizeF(w, y));
    geometryDirty = false;
}

void KXTableView::updateVisibleCells() {
    if (!source || geometryDirty) {
        return;
    }
    const double top = contentOffset().y();
    const double bottom = top + height();
    int first = -1;
    int last = -1;
    for (int i = 0; i < offsets.size(); ++i) {
        if (top < offsets[i] + heights[i] && offsets[i] < bottom) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }

    // Out-of-range cells go to the pool first, so cellForRow finds them there.
    for (auto it = visible.begin(); it != visible.end();) {
        if (it.key() < first || it.key() > last) {
            recycle(it.value());
            it = visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row >= 0 && row <= last; ++row) {
        if (visible.contains(row)) {
            continue;
        }
        KXTableViewCell* cell = source->cellForRow(this, row);
        if (!cell) {
            continue; // a gap until a later pass
        }
        cell->row = row;
        container->addSubview(cell);
        cell->backingWidget->show();
        visible.insert(row, cell);
    }
    const double w = width();
    for (auto it = visible.cbegin(); it != visible.cend(); ++it) {
        it.value()->setFrame(QRectF(0, offsets[it.key()], w, heights[it.key()]));
        it.value()->layoutIfNeeded();
    }
}

int KXTableView::rowAt(const QPointF& p) const {
    const double w = width();
    for (int i = 0; i < offsets.size(); ++i) {
        // Edges included, first match wins: a press on a shared edge reports the upper row.
        if (p.x() >= 0 && p.x() <= w && p.y() >= offsets[i] && p.y() <= offsets[i] + heights[i]) {
            return i;
        }
    }
    return -1;
}

bool KXTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXScrollView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const int row = rowAt(contentOffset() + QPointF(mouse->position().toPoint()));
            if (row >= 0) {
                emit cellClicked(row);
            }
        }
        // A press on a row both reports the row and starts a drag.
        return KXScrollView::eventFilter(watched, event);
    }
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const bool handled = KXScrollView::eventFilter(watched, event);
        updateHoverStateForMousePosition(global);
        return handled;
    }
    case QEvent::Wheel: {
        const bool handled = KXScrollView::eventFilter(watched, event);
        updateHoverStateForMousePosition(QCursor::pos());
        return handled;
    }
    default:
        return KXScrollView::eventFilter(watched, event);
    }
}

void KXTableView::updateHoverStateForMousePosition(const QPoint& globalPosition) {
    for (KXTableViewCell* cell : std::as_const(visible)) {
        if (auto* itemCell = qobject_cast<KXDropdownItemCell*>(cell)) {
            const QPoint local = itemCell->backingWidget->mapFromGlobal(globalPosition);
            itemCell->handleHover(itemCell->rect().contains(local));
        }
    }
}
