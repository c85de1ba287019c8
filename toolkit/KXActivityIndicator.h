#pragma once

#include <QTimer>

#include "KXView.h"

class QPainter;

// A ring of grey lines of decreasing opacity that turns by one position every 50 ms. Its painting can be
// borrowed by item delegates that animate from their own clock.
class KXActivityIndicator : public KXView {
    Q_OBJECT

public:
    explicit KXActivityIndicator(KXView* parent = nullptr);
    ~KXActivityIndicator() override;

    void setSpinnerProperties(int lineCount, int lineLength, int lineWidth, int innerRadius);
    void start();
    void stop();
    bool isAnimating() const { return timer.isActive(); }
    int angle() const { return m_angle; }

    void paint(QPainter* painter, const QRect& r);
    void paintAnimation(QPainter* painter, const QRect& r, qint64 elapsedMs) const;

    QSizeF calculateOptimalSize() const override;
    void updateFixedSize();
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void rotate();

private:
    void paintAt(QPainter* painter, const QRect& r, int angle) const;
    int stepDegrees() const;

    QTimer timer;
    int m_angle = 0;
    int lineCount = 12;
    int lineLength = 15;
    int lineWidth = 4;
    int innerRadius = 20;
};
