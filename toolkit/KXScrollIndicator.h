#pragma once

#include "KXView.h"

#include <QTimer>

// A thin strip along one edge of a scrolling area: a white fade and, while active, a chevron pointing
// outwards. Emits clicked on a left press and scrollRequested every 30 ms while the pointer rests on it.
class KXScrollIndicator : public KXView {
    Q_OBJECT

public:
    enum IndicatorDirection { Top = 0, Right = 1, Bottom = 2, Left = 3 };

    KXScrollIndicator(IndicatorDirection direction, KXView* parent = nullptr);

    IndicatorDirection direction() const { return indicatorDirection; }
    bool isActive() const { return active; }
    bool isRepeating() const { return repeatTimer.isActive(); }
    void setActive(bool active);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void scrollRequested();
    void clicked();

private:
    void paint();

    IndicatorDirection indicatorDirection;
    QTimer repeatTimer;
    bool active = true;
};
