#pragma once

#include <QListView>
#include <QModelIndex>
#include <QPoint>
#include <QTimer>

#include <utility>

class QMouseEvent;

// The horizontal list of thumbnail cells. The user drags it sideways with the mouse and it glides on with
// decaying speed after release; a press and release on the same cell without a drag is reported as a click.
//
// While a cell shows a spinner (ThumbnailDelegate::showsSpinner) the list repaints every 50 ms so that it turns;
// once none does, nothing repaints and the list costs nothing while it sits there. Only the cells on view count: a
// strip of 100,000 rows is not looked over every 50 ms.
class PannableListView : public QListView {
    Q_OBJECT

public:
    static constexpr int spinnerRepaintMilliseconds = 50;

    explicit PannableListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    double currentVelocity() const { return velocity; }
    bool isGliding() const { return inertiaTimer.isActive(); }
    bool isDraggingNow() const { return isDragging; }
    const QTimer& inertia() const { return inertiaTimer; }
    // The spinners of loading cells are turning.
    bool isTurningSpinners() const { return spinnerTimer.isActive(); }
    // The first and last rows whose cells are on view, wholly or in part; first > last when none is.
    std::pair<int, int> rowsOnView() const;
    // Gives back what the layout keeps for rows that are gone: a list view keeps the room of every row it laid out
    // when its model is reset (200,000 rows: megabytes), and a layout made anew holds only what the rows of now need.
    void releaseLayout();

signals:
    void itemClicked(const QModelIndex& index, QMouseEvent* event);
    // The list moved sideways; first and last are the rows on view now, as rowsOnView tells them.
    void scrolled(int first, int last);

public slots:
    // One step of the glide after a drag.
    void applyInertia();

    void reset() override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Starts the spinners' repaints when a row from first to last shows one.
    void turnSpinnersIfAnyIn(int first, int last);
    // One repaint of the turning spinners; the repaints stop once no row shows one.
    void turnSpinners();

    bool isPressed = false;
    QPoint lastPos;
    double velocity = 0.0;
    double friction = 0.9;
    QTimer inertiaTimer;
    bool isDragging = false;
    QPoint pressPos;
    QModelIndex pressedIndex;
    QTimer spinnerTimer;
};
