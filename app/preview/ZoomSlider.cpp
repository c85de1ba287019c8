/*
 * Lays a slider and a text label out in one row and keeps the text in step with the value. The
 * slider alone holds the value: value, setValue and setRange go straight to it, and its
 * valueChanged signal leads to onSliderValueChanged, which rewrites the text and then emits the
 * view's own signal.
 */
#include "ZoomSlider.h"

#include "AppConfig.h"
#include "KXLabel.h"
#include "KXSlider.h"
#include "KXStackLayoutView.h"

#include <QFontMetrics>

ZoomSlider::ZoomSlider(KXView* parent)
    : KXView(parent) {
    stack = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    stack->setSpacing(8);
    prefix = AppConfig::shared()->strings.misc.zoomSliderLabel + QStringLiteral(": ");

    slider = new KXSlider(Qt::Horizontal, this);
    slider->layoutWeight = 1;
    stack->addView(slider, KX::AlignVCenter);

    valueLabel = new KXLabel(QString(), this);
    valueLabel->setAlignment(KX::Right);
    valueLabel->setTextColor(style()->colors[17]);
    valueLabel->setLineBreakMode(KXLabel::WordWrap);
    // Room for the widest value the slider is given (up to 999 %), with a digit to spare.
    const int widest = QFontMetrics(valueLabel->font()).horizontalAdvance(prefix + QStringLiteral("1000%"));
    valueLabel->minimumSize = QSizeF(widest, 40);
    stack->addView(valueLabel, KX::AlignVCenter);

    connect(slider, &KXSlider::valueChanged, this, &ZoomSlider::onSliderValueChanged);
    // connect reports only later changes, so this call writes the text for the value the slider
    // starts with. It needs prefix and valueLabel, both set above; nobody outside can be connected
    // yet to hear the signal it emits.
    onSliderValueChanged(slider->value());
}

int ZoomSlider::value() const {
    return slider->value();
}

void ZoomSlider::layoutSubviews() {
    KXView::layoutSubviews();
    stack->setFrame(QRectF(rect()));
}

QSizeF ZoomSlider::calculateOptimalSize() const {
    return stack ? stack->getEffectiveOptimalSize() : KXView::calculateOptimalSize();
}

void ZoomSlider::setRange(int min, int max) {
    slider->setRange(min, max);
}

void ZoomSlider::setValue(int value) {
    slider->setValue(value);
}

void ZoomSlider::setEnabled(bool value) {
    if (value == enabled)
        return;
    enabled = value;
    slider->setEnabled(value);
    valueLabel->setEnabled(value);
}

void ZoomSlider::onSliderValueChanged(int value) {
    valueLabel->setText(prefix + QStringLiteral("%1%").arg(value));
    emit valueChanged(value);
}
