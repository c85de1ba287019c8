#pragma once

#include <QListView>
#include <QModelIndex>
#include <QPoint>
#include <QTimer>

class QMouseEvent;

// The horizontal list of thumbnail cells. The user drags it sideways with the mouse and it glides on with
// decaying speed after release; a press and release on the same cell without a drag is reported as a click.
class PannableListView : public QListView {
    Q_OBJECT

public:
    explicit PannableListView(QWidget* parent = nullptr);

    double currentVelocity() const { return velocity; }
    bool isGliding() const { return inertiaTimer.isActive(); }
    bool isDraggingNow() const { return isDragging; }
    const QTimer& inertia() const { return inertiaTimer; }

signals:
    void itemClicked(const QModelIndex& index, QMouseEvent* event);

public slots:
    // One step of the glide after a drag.
    void applyInertia();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool isPressed = false;
    QPoint lastPos;
    double velocity = 0.0;
    double friction = 0.9;
    QTimer inertiaTimer;
    bool isDragging = false;
    QPoint pressPos;
    QModelIndex pressedIndex;
};
