#include "PannableListView.h"

#include "ThumbnailDelegate.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QPoint roundedPosition(const QMouseEvent* event) {
    return event->position().toPoint();
}

} // namespace

PannableListView::PannableListView(QWidget* parent)
    : QListView(parent) {
    setAttribute(Qt::WA_MouseTracking);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inertiaTimer.setInterval(16);
    connect(&inertiaTimer, &QTimer::timeout, this, &PannableListView::applyInertia);
    // Loading cells draw a spinner from a shared clock; repainting keeps it turning.
    spinnerTimer.setInterval(spinnerRepaintMilliseconds);
    connect(&spinnerTimer, &QTimer::timeout, this, &PannableListView::turnSpinners);
}

void PannableListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (model)
        turnSpinnersIfAnyIn(0, model->rowCount() - 1);
}

void PannableListView::reset() {
    QListView::reset();
    if (model())
        turnSpinnersIfAnyIn(0, model()->rowCount() - 1);
}

void PannableListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    if (!parent.isValid())
        turnSpinnersIfAnyIn(start, end);
}

void PannableListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.isValid() && bottomRight.isValid() && !topLeft.parent().isValid())
        turnSpinnersIfAnyIn(topLeft.row(), bottomRight.row());
}

std::pair<int, int> PannableListView::rowsOnView() const {
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return {0, -1};
    const QRect view = viewport()->rect();
    if (view.isEmpty())
        return {0, -1};
    const int y = view.center().y();
    const QModelIndex first = indexAt(QPoint(view.left(), y));
    const QModelIndex last = indexAt(QPoint(view.right(), y));
    // The list's ends may show no cell: the space after the last one, or a margin before the first. The rows after
    // the first are then those that fit the view, never the whole list.
    const int firstRow = first.isValid() ? first.row() : 0;
    int lastRow = last.isValid() ? last.row() : rows - 1;
    if (!last.isValid() && first.isValid()) {
        const int cell = std::max(1, visualRect(first).width());
        lastRow = std::min(rows - 1, firstRow + view.width() / cell + 1);
    }
    if (!first.isValid() && !last.isValid()) {
        // Neither edge is on a cell: a short list, or a gap between cells; the rows that meet the view then.
        int low = rows, high = -1;
        for (int x = view.left(); x <= view.right(); x += 16) {
            const QModelIndex at = indexAt(QPoint(x, y));
            if (at.isValid()) {
                low = std::min(low, at.row());
                high = std::max(high, at.row());
            }
        }
        if (high < 0)
            return {0, -1};
        return {low, high};
    }
    return {firstRow, std::max(firstRow, lastRow)};
}

void PannableListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // Worked out once a step: the spinners and the strip's thumbnails both follow the rows on view.
    const auto [first, last] = rowsOnView();
    turnSpinnersIfAnyIn(first, last);
    if (dx != 0)
        emit scrolled(first, last);
}

void PannableListView::turnSpinnersIfAnyIn(int first, int last) {
    if (spinnerTimer.isActive() || !model())
        return;
    for (int row = first; row <= last; ++row) {
        if (ThumbnailDelegate::showsSpinner(model()->index(row, 0))) {
            spinnerTimer.start();
            return;
        }
    }
}

void PannableListView::turnSpinners() {
    const QAbstractItemModel* rows = model();
    const auto [first, last] = rows ? rowsOnView() : std::pair<int, int>(0, -1);
    for (int row = first; row <= last; ++row) {
        if (ThumbnailDelegate::showsSpinner(rows->index(row, 0))) {
            viewport()->update();
            return;
        }
    }
    // The last spinner's cell was repainted when its row changed or went; one that scrolls into view starts the
    // repaints again.
    spinnerTimer.stop();
}

void PannableListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    isPressed = true;
    isDragging = false;
    lastPos = pressPos = roundedPosition(event);
    pressedIndex = indexAt(pressPos);
    velocity = 0.0;
    inertiaTimer.stop(); // a press catches a gliding list
    event->accept();
}

void PannableListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = roundedPosition(event);
    if (isPressed && !isDragging && (position - pressPos).manhattanLength() > QApplication::startDragDistance()) {
        isDragging = true;
        setCursor(Qt::ClosedHandCursor);
        if (selectionModel())
            selectionModel()->clear();
    }
    if (isDragging) {
        const int dx = position.x() - lastPos.x();
        lastPos = position;
        velocity = dx;
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(int(bar->value() - velocity)); // the content follows the pointer
        return;
    }
    QListView::mouseMoveEvent(event);
}

void PannableListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isPressed) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    unsetCursor();
    if (isDragging) {
        inertiaTimer.start();
    } else {
        const QModelIndex index = indexAt(roundedPosition(event));
        if (index.isValid() && index == pressedIndex)
            emit itemClicked(index, event);
    }
    isPressed = false;
    isDragging = false;
    pressedIndex = QModelIndex();
}

void PannableListView::applyInertia() {
    if (std::fabs(velocity) < 1.0) {
        inertiaTimer.stop();
        velocity = 0.0;
        return;
    }
    velocity *= friction;
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - int(velocity));
}

void PannableListView::releaseLayout() {
    // Made anew with another view mode and made again with this one: the settings given to the list are kept.
    const ViewMode mode = viewMode();
    setViewMode(mode == IconMode ? ListMode : IconMode);
    setViewMode(mode);
}
