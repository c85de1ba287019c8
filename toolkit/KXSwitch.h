#pragma once

#include <QColor>

#include "KXView.h"

class QPropertyAnimation;

// An on/off switch: a pill-shaped track with a round knob. A left click flips it and emits toggled; the
// knob slides and the track colour fades over the style's animation duration.
class KXSwitch : public KXView {
    Q_OBJECT
    Q_PROPERTY(double handlePosition READ handlePosition WRITE setHandlePosition)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)

public:
    explicit KXSwitch(KXView* parent = nullptr);

    bool isChecked() const { return checked; }
    // Shows a stored state at once, without animation and without a signal.
    void setCheckedWithoutAnimation(bool checked);

    double handlePosition() const { return m_handlePosition; }
    void setHandlePosition(double position);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor& color);

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void toggled(bool checked);

private slots:
    void onStateChanged(bool on);

private:
    void paint();

    bool checked = false;
    double m_handlePosition = 0;
    QColor m_trackColor;
    QPropertyAnimation* handleAnimation = nullptr;
    QPropertyAnimation* trackColorAnimation = nullptr;
};
