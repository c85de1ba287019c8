#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QWidget>

class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;

// The drawing surface of the CIE graph: the chromaticity-diagram artwork stretched to the widget, magnified around
// its centre and panned by dragging, with the source and output gamut outlines and the two sample markers on top.
// Every chromaticity is placed by one fixed mapping from (x, y) to widget pixels, which the artwork was drawn for.
class svgwidget : public QWidget {
public:
    explicit svgwidget(QWidget* parent = nullptr);

    // A missing file leaves no picture; the outlines and markers are still drawn.
    bool loadImage(QString path);
    void setScaleFactor(float scale);

    // The widget pixel of a chromaticity. With `outside` given, a point far outside the spectral locus is reported
    // there and placed at a fixed spot instead.
    QPoint convertXY2Point(QPointF xy, bool* outside) const;

    // Outlines in CIE xy, drawn as closed polygons: the source gamut solid, the output gamut dashed.
    void setInputGamut(const QPolygonF& xyPoints);
    void setOutputGamut(const QPolygonF& xyPoints);
    // A sample's chromaticity and luminance (0..100). A sample that cannot be placed (not a number, or black, which
    // has no chromaticity) hides its marker until a placeable one arrives; so does a sample never received.
    void setOriginalSample(QPointF xy, float Y);
    void setPreviewSample(QPointF xy, float Y);

    // What the sample read-outs keep clear of (the panel's information button), in widget pixels; an invalid rectangle
    // for nothing.
    void setReadoutKeepOut(const QRect& area);
    // Where a sample's read-out line begins (the top left of its circle), and the rectangle both lines take: in the
    // top right corner, 171 pixels from the right edge at rows 9 and 33; when that would meet the keep-out, ending
    // left of it, and where there is no room there, below it. Measured with the widget's font and the widest digits,
    // so that no value and no font size makes them meet.
    QPoint readoutPosition(bool isOriginal) const;
    QRect readoutArea() const;

    double currentScaleFactor() const { return scaleFactor; }
    QPointF currentPanOffset() const { return panOffset; }
    const QPolygonF& currentInputGamut() const { return inputGamut; }
    const QPolygonF& currentOutputGamut() const { return outputGamut; }
    bool hasOriginalSample() const { return originalSampleShown; }
    bool hasPreviewSample() const { return previewSampleShown; }

    // While true only the artwork is painted; the split view clears it once its first image is processed.
    bool hideOverlays = true;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The painting steps of paintEvent, each with its own painter on the widget.
    void drawGraph();
    void drawGamut(const QPolygonF& xyPoints, bool solid);
    void drawSample(QPointF xy, float Y, bool isOriginal, bool insideGamut);
    void drawCoordinateAndLabel(QPainter* painter, const QPoint& position, double x, double y, bool isOriginal);

private:
    // The mapping without the outside test, clamped into the widget.
    QPoint mapToPixel(QPointF xy) const;
    // translate(c) · translate(panOffset) · scale · translate(−c), c the widget's integer centre.
    void applyViewTransform(QPainter& painter) const;

    QPixmap pixmap;
    double scaleFactor = 1.0;
    QPointF panOffset{0, 0};
    QPoint lastMousePos{0, 0};
    bool isPanning = false;
    // The read-outs' first line's place and the distance between their lines.
    struct ReadoutPlace {
        QPoint topLeft;
        int lineStep = 0;
        QSize size;
    };
    ReadoutPlace readoutPlace() const;

    QRect readoutKeepOut;
    QPolygonF inputGamut;
    QPolygonF outputGamut;
    QPointF originalSample{0, 0};
    QPointF previewSample{0, 0};
    float originalY = 0;
    float previewY = 0;
    bool originalSampleShown = false;
    bool previewSampleShown = false;
};

// The pan rule: at scale 1 or less no pan; above it the magnified picture always covers the widget.
void clampPanOffset(QPointF& offset, double scale, int width, int height);
