#pragma once

#include "KXView.h"

#include <QPointF>
#include <QSizeF>
#include <QTimer>

// Shows a larger content view through its own rectangle. Left-button drags move the content, with inertia
// after the release; the wheel and trackpad scroll it. No scroll bars and no keyboard handling.
class KXScrollView : public KXView {
    Q_OBJECT
    Q_PROPERTY(QPointF contentOffset READ contentOffset WRITE setContentOffset NOTIFY contentOffsetChanged)

public:
    explicit KXScrollView(KXView* parent = nullptr);

    KXView* contentView() const { return content; }
    // The previous content view leaves the tree but is not deleted; that is the caller's business.
    void setContentView(KXView* view);
    QSizeF contentSize() const { return contentSizeValue; }
    void setContentSize(const QSizeF& size);
    QPointF contentOffset() const { return offset; }

    bool isDragging() const { return dragging; }
    QPointF velocity() const { return velocityValue; }
    bool isCoasting() const { return inertiaTimer.isActive(); }

    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void setContentOffset(const QPointF& offset);
    void applyInertia();

signals:
    void contentOffsetChanged(const QPointF& offset);

private:
    QPointF clamped(const QPointF& point) const;
    void placeContentView();
    void stopInertia();

    KXView* content = nullptr;
    QSizeF contentSizeValue{-1, -1};
    QPointF offset{0, 0};
    bool dragging = false;
    QPointF lastDragPosition{0, 0};
    QTimer inertiaTimer;
    QPointF velocityValue{0, 0};
    double friction = 0.92;
};
