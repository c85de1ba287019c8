#pragma once

#include <QObject>
#include <QPointF>

class QTimer;

// Lets the sampling position through at most once per interval while a sampling ring is dragged, and at once
// otherwise. The position the ring was let go at always goes through, so the last place the user chose is the one
// applied.
class SamplerThrottle : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMilliseconds = 50;

    explicit SamplerThrottle(QObject* parent = nullptr);

    bool isDragging() const { return dragging; }
    // A position is waiting for the next tick.
    bool isPending() const { return pending; }
    const QTimer* timer() const { return ticker; }

signals:
    // The position to apply now.
    void positionDue(QPointF pos);

public slots:
    void moved(QPointF pos);
    void dragStarted();
    void dragFinished();
    // One tick of the drag: the newest position, when it has not gone through yet.
    void tick();

private:
    QTimer* ticker = nullptr;
    bool dragging = false;
    bool pending = false;
    QPointF pendingPos;
};
