#pragma once

#include "KXView.h"

// Picks an integer from a range by dragging a round handle along a thin groove filled up to the handle.
class KXSlider : public KXView {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit KXSlider(Qt::Orientation orientation, KXView* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isPressed() const { return m_pressed; }

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Qt::Orientation orientation;

signals:
    void valueChanged(int value);
    void sliderMoved(int value);
    void sliderPressed();
    void sliderReleased();

private:
    int bounded(int value) const;
    // Stores a bounded value; true when it changed (and valueChanged was emitted).
    bool storeValue(int value);
    void updateFromPosition(const QPoint& p);
    void paint();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    bool m_pressed = false;
    bool m_enabled = true;
};
