#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

// The small draggable ring that marks the sampling position on a preview half. It follows a left-button drag,
// keeps its centre inside the valid bounds it is given (the on-screen rectangle of the whole scaled image) and
// reports where its centre is; it knows nothing of images or colour. A dashed ring marks the proofed half.
class PointSampler : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 20;

    PointSampler(bool isOriginal, QWidget* parent = nullptr);

    // Where the centre may go, in the parent's coordinates, edges included; an invalid rectangle means no limit.
    // Takes effect at the next mouse move.
    void setValidBounds(const QRect& bounds);
    QRect validBounds() const { return m_validBounds; }
    bool isOriginal() const { return m_isOriginal; }

    // Set by the owning half right after construction.
    bool dashed = false;

signals:
    void pointSamplerMoved(QPointF centre);
    void dragStarted();
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF centre() const;

    bool m_isOriginal;
    QPointF dragStartGlobalPos;
    QPoint dragStartPos;
    QRect m_validBounds;
};
