/*
 * Shows the saturation and brightness plane of one hue and turns pointer positions into HSV
 * values. The hue determines the cached background image, while saturation and brightness only
 * place the ring drawn over it. A press or drag goes through updateColorFromPos, which stores the
 * values and emits the colour; setHue and setColor change the same fields from code. The image
 * must be regenerated whenever the hue or the size changes.
 */
#include "KXColorSquareControl.h"

#include "KXStyle.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

KXColorSquareControl::KXColorSquareControl(KXView* parent)
    : KXView(parent) {
    // Does nothing while the view has no size; the first Resize event then renders the image.
    generateBackground();
}

void KXColorSquareControl::setHue(int hue) {
    // Qt reports -1 as the hue of a grey, so negative values keep the current hue.
    if (hue < 0 || hue == hueValue) {
        return;
    }
    hueValue = hue;
    generateBackground();
    update();
}

void KXColorSquareControl::setColor(const QColor& color) {
    const int hue = color.hsvHue();
    if (hue != -1 && hue != hueValue) {
        hueValue = hue;
        generateBackground();
    }
    // Any saturation looks the same at brightness 0, so the old one is kept for when the colour is
    // brightened again.
    if (color.value() > 0) {
        saturationValue = color.hsvSaturation();
    }
    valueValue = color.value();
    update();
}

QColor KXColorSquareControl::color() const {
    return QColor::fromHsv(hueValue, saturationValue, valueValue, 255);
}

void KXColorSquareControl::generateBackground() {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        // An existing image is kept while the size is empty.
        return;
    }
    backgroundImage = QImage(w, h, QImage::Format_RGB32);
    QPainter painter(&backgroundImage);
    QLinearGradient saturation(0, 0, w, 0);
    saturation.setColorAt(0, QColor::fromHsv(hueValue, 0, 255));
    saturation.setColorAt(1, QColor::fromHsv(hueValue, 255, 255));
    // The first pass runs from white to the full hue; the second lays black over it with growing
    // opacity towards the bottom. Together they give the HSV colours: for hue 0, the centre goes
    // from about (255, 128, 128) to about (128, 64, 64).
    painter.fillRect(backgroundImage.rect(), saturation);
    QLinearGradient brightness(0, 0, 0, h);
    brightness.setColorAt(0, Qt::transparent);
    brightness.setColorAt(1, Qt::black);
    painter.fillRect(backgroundImage.rect(), brightness);
}

void KXColorSquareControl::updateColorFromPos(const QPoint& position) {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) {
        return; // no square to pick from yet
    }
    // Clamping matters because a drag can leave the widget. In a 180 by 180 square, (90, 45) gives
    // s = 127 and v = 255 - 63 = 192.
    const int s = std::clamp(int(double(position.x()) / w * 255.0), 0, 255);
    const int v = 255 - std::clamp(int(double(position.y()) / h * 255.0), 0, 255);
    // Small moves that land on the same values emit nothing, which spares receivers a full update.
    if (s == saturationValue && v == valueValue) {
        return;
    }
    saturationValue = s;
    valueValue = v;
    // Emitted after the fields are stored, so a receiver that calls color() gets the new value.
    emit colorChanged(QColor::fromHsv(hueValue, s, v, 255));
    update();
}

QSizeF KXColorSquareControl::calculateOptimalSize() const {
    return QSizeF(200, 200);
}

bool KXColorSquareControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget) {
        return KXView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        updateColorFromPos(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves without the left button held are swallowed without changing the colour.
        if (mouse->buttons() & Qt::LeftButton) {
            updateColorFromPos(mouse->position().toPoint());
        }
        return true;
    }
    case QEvent::Paint:
        paint();
        return true;
    case QEvent::Resize:
        generateBackground(); // the widget already has its new size
        return KXView::eventFilter(watched, event);
    default:
        return KXView::eventFilter(watched, event);
    }
}

void KXColorSquareControl::paint() {
    const KXStyle* s = style();
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!backgroundImage.isNull()) {
        painter.drawImage(QRectF(rect()), backgroundImage);
    }
    // Reverses the mapping in updateColorFromPos: v = 192 in a height of 180 puts the ring's
    // centre at about 44.5.
    const double cx = width() * saturationValue / 255.0;
    const double cy = height() * (255 - valueValue) / 255.0;
    const double r = s->colorSquareHandleRadius;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, s->colorSquareHandleBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
}
