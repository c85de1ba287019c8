#include "svgwidget.h"

#include "CieMarkerPen.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The mapping from chromaticity to the unit square of the widget, in single precision. The artwork generator draws
// with the same four constants at 675 × 721.
constexpr float kScaleX = 0.962963f;
constexpr float kOffsetX = 0.114074074f;
constexpr float kScaleY = 0.89998466f;
constexpr float kOffsetY = 0.0915395f;

// One coordinate of the mapping clamped into [0, size − 1] and truncated. A value that is not a number has no
// place; it is put at 0 rather than converted, which would be undefined.
int clampToPixel(float value, float size) {
    if (!(value >= 0))
        return 0;
    if (value >= size)
        return int(size) - 1;
    return int(value);
}

// The coarse test for a chromaticity far outside the spectral locus: strict comparisons in single precision.
bool isFarOutsideLocus(float x, float y) {
    return x < 0 || (x < 0.1f && y < 0.05f) || (x < 0.05f && y < 0.15f) || (x < 0.025f && y < 0.3f) ||
           (x > 0.35f && y < 0.05f) || (x > 0.45f && y < 0.1f) || (x > 0.55f && y < 0.15f) || (x > 0.7f && y < 0.2f) ||
           (x > 0.7f && y > 0.32f) || (x > 0.65f && y > 0.4f) || (x > 0.6f && y > 0.45f) || (x > 0.55f && y > 0.5f) ||
           (x > 0.5f && y > 0.6f) || (x > 0.35f && y > 0.7f) || (x > 0.3f && y > 0.8f) || (x > 0.15f && y > 0.85f) ||
           x > 0.75f;
}

// A sample has a place on the diagram when its chromaticity is a pair of numbers and it has light: black (and the
// zeros of a sample that could not be measured) has no chromaticity at all.
bool isPlaceable(QPointF xy, float Y) {
    return std::isfinite(xy.x()) && std::isfinite(xy.y()) && std::isfinite(Y) && Y > 0 && xy.y() > 0;
}

bool containsSample(const QPolygonF& gamut, QPointF xy) {
    return !gamut.isEmpty() && gamut.containsPoint(xy, Qt::OddEvenFill);
}

QString readoutText(double x, double y) {
    return QStringLiteral("X: %1  Y: %2").arg(QString::number(x, 'f', 3), QString::number(y, 'f', 3));
}

QFont boldOf(const QFont& font) {
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    return bold;
}

// The read-outs' place in the corner, and the least room kept between them and what they keep clear of.
constexpr int kReadoutFromRight = 171;
constexpr int kReadoutTop = 9;
constexpr int kReadoutLineStep = 24;
constexpr int kReadoutGap = 6;

} // namespace

void clampPanOffset(QPointF& offset, double scale, int width, int height) {
    if (scale <= 1) {
        offset = QPointF(0, 0);
        return;
    }
    const double lx = (scale * width - width) / 2;
    const double ly = (scale * height - height) / 2;
    offset.setX(std::clamp(offset.x(), -lx, lx));
    offset.setY(std::clamp(offset.y(), -ly, ly));
}

svgwidget::svgwidget(QWidget* parent)
    : QWidget(parent) {
    setFont(QFont(QStringLiteral("Roboto"), 13, QFont::Bold));
}

bool svgwidget::loadImage(QString path) {
    pixmap = QPixmap(path);
    update();
    return true;
}

void svgwidget::setScaleFactor(float scale) {
    scaleFactor = scale;
    clampPanOffset(panOffset, scaleFactor, width(), height());
    update();
}

QPoint svgwidget::mapToPixel(QPointF xy) const {
    const float x = float(xy.x());
    const float y = float(xy.y());
    const float w = float(width());
    const float h = float(height());
    const float px = (kScaleX * x + kOffsetX) * w;
    const float py = h - (kScaleY * y + kOffsetY) * h;
    return QPoint(clampToPixel(px, w), clampToPixel(py, h));
}

QPoint svgwidget::convertXY2Point(QPointF xy, bool* outside) const {
    const QPoint mapped = mapToPixel(xy);
    if (!outside)
        return mapped;
    *outside = isFarOutsideLocus(float(xy.x()), float(xy.y()));
    if (*outside)
        return QPoint(int(width() * 0.4), int(height() * 0.66));
    return mapped;
}

void svgwidget::setReadoutKeepOut(const QRect& area) {
    if (area == readoutKeepOut)
        return;
    readoutKeepOut = area;
    update();
}

svgwidget::ReadoutPlace svgwidget::readoutPlace() const {
    const QFontMetrics metrics(boldOf(font()));
    const int h = metrics.height();
    // The widest a value can be: every digit the font's widest.
    QChar widest = QLatin1Char('0');
    for (char d = '0'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    const QString digits = QString(widest) + QLatin1Char('.') + QString(3, widest);
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("X: %1  Y: %1").arg(digits));
    ReadoutPlace place;
    place.lineStep = std::max(kReadoutLineStep, h + 4);
    place.size = QSize(h + 10 + textWidth, place.lineStep + h);
    place.topLeft = QPoint(width() - kReadoutFromRight, kReadoutTop);
    if (!readoutKeepOut.isValid())
        return place;
    const QRect clear = readoutKeepOut.adjusted(-kReadoutGap, -kReadoutGap, kReadoutGap, kReadoutGap);
    if (!QRect(place.topLeft, place.size).intersects(clear))
        return place;
    // Ending left of it, as far right as the corner allows.
    place.topLeft.setX(clear.left() - place.size.width());
    if (place.topLeft.x() >= 0)
        return place;
    // No room beside it: under it, right-aligned.
    place.topLeft =
        QPoint(std::max(0, std::min(width() - kReadoutFromRight, width() - kReadoutGap - place.size.width())),
               clear.bottom() + 1);
    return place;
}

QPoint svgwidget::readoutPosition(bool isOriginal) const {
    const ReadoutPlace place = readoutPlace();
    return place.topLeft + QPoint(0, isOriginal ? 0 : place.lineStep);
}

QRect svgwidget::readoutArea() const {
    const ReadoutPlace place = readoutPlace();
    return QRect(place.topLeft, place.size);
}

void svgwidget::setInputGamut(const QPolygonF& xyPoints) {
    inputGamut = xyPoints;
    update();
}

void svgwidget::setOutputGamut(const QPolygonF& xyPoints) {
    outputGamut = xyPoints;
    update();
}

void svgwidget::setOriginalSample(QPointF xy, float Y) {
    originalSample = xy;
    originalY = Y;
    originalSampleShown = isPlaceable(xy, Y);
    update();
}

void svgwidget::setPreviewSample(QPointF xy, float Y) {
    previewSample = xy;
    previewY = Y;
    previewSampleShown = isPlaceable(xy, Y);
    update();
}

void svgwidget::applyViewTransform(QPainter& painter) const {
    const QPointF centre((width() - 1) / 2, (height() - 1) / 2);
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.translate(panOffset.x(), panOffset.y());
    transform.scale(scaleFactor, scaleFactor);
    transform.translate(-centre.x(), -centre.y());
    painter.setTransform(transform);
}

void svgwidget::paintEvent(QPaintEvent*) {
    drawGraph();
    if (hideOverlays)
        return;
    if (!inputGamut.isEmpty())
        drawGamut(inputGamut, true);
    if (!outputGamut.isEmpty())
        drawGamut(outputGamut, false);
    if (originalSampleShown)
        drawSample(originalSample, originalY, true, containsSample(inputGamut, originalSample));
    if (previewSampleShown)
        drawSample(previewSample, previewY, false, containsSample(outputGamut, previewSample));
}

void svgwidget::drawGraph() {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    applyViewTransform(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!pixmap.isNull())
        painter.drawPixmap(QRect(0, 0, width(), height()), pixmap);
}

void svgwidget::drawGamut(const QPolygonF& xyPoints, bool solid) {
    if (xyPoints.isEmpty())
        return;
    QPolygon pixels;
    pixels.reserve(xyPoints.size());
    for (const QPointF& xy : xyPoints)
        pixels << mapToPixel(xy);
    QPainter painter(this);
    applyViewTransform(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(solid ? cieMarkerPen() : cieMarkerPen({2, 3, 2, 3}));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(pixels, Qt::OddEvenFill);
}

void svgwidget::drawSample(QPointF xy, float, bool isOriginal, bool insideGamut) {
    // A sample inside its own gamut is always drawn where it is; only one outside it may be parked.
    bool outside = false;
    const QPoint p = convertXY2Point(xy, insideGamut ? nullptr : &outside);
    QPainter painter(this);
    applyViewTransform(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(isOriginal ? cieMarkerPen() : cieMarkerPen(cieSampleDashes));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(QPoint(p.x() - 7, p.y() - 7), QPoint(p.x() + 6, p.y() + 6)));
    // The read-outs stay in the top right corner whatever the zoom.
    painter.resetTransform();
    drawCoordinateAndLabel(&painter, readoutPosition(isOriginal), xy.x(), xy.y(), isOriginal);
}

void svgwidget::drawCoordinateAndLabel(QPainter* painter, const QPoint& position, double x, double y, bool isOriginal) {
    const QFont bold = boldOf(font());
    painter->setFont(bold);
    const QFontMetrics metrics(bold);
    const int h = metrics.height();
    const QString text = readoutText(x, y);
    painter->setPen(isOriginal ? cieMarkerPen() : cieMarkerPen(cieSampleDashes));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRect(position, QPoint(position.x() + h - 1, position.y() + h - 1)));
    painter->setPen(Qt::black);
    painter->drawText(QPoint(position.x() + h + 10, position.y() + metrics.ascent()), text);
}

void svgwidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    isPanning = true;
    lastMousePos = event->position().toPoint();
}

void svgwidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        isPanning = false;
}

void svgwidget::mouseMoveEvent(QMouseEvent* event) {
    if (!isPanning || scaleFactor <= 1)
        return;
    const QPoint position = event->position().toPoint();
    panOffset += QPointF(position - lastMousePos);
    clampPanOffset(panOffset, scaleFactor, width(), height());
    lastMousePos = position;
    update();
}

void svgwidget::resizeEvent(QResizeEvent* event) {
    panOffset = QPointF(0, 0);
    scaleFactor = 1.0;
    QWidget::resizeEvent(event);
    update();
}
