#include "PannableListView.h"

#include "ThumbnailDelegate.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>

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
    const int count = rows ? rows->rowCount() : 0;
    for (int row = 0; row < count; ++row) {
        if (ThumbnailDelegate::showsSpinner(rows->index(row, 0))) {
            viewport()->update();
            return;
        }
    }
    // The last spinner's cell was repainted when its row changed or went.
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
