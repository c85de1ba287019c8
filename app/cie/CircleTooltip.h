#pragma once

#include <QSize>
#include <QWidget>

class QPaintEvent;

// The legend of the CIE graph, shown while the pointer rests on its information button: a solid line and circle for
// the original image (its source gamut and its sample), a dotted pair for the preview. A frameless tool-tip window
// that never takes focus or the mouse.
class CircleTooltip : public QWidget {
public:
    explicit CircleTooltip(QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The line height of the bold legend font, measured once before the style sheet applies.
    int markerSize = 0;
};
