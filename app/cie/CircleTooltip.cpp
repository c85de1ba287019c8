#include "CircleTooltip.h"

#include "AppConfig.h"
#include "CieMarkerPen.h"
#include "MiscServices.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QString& originalLabel() {
    return AppConfig::shared()->strings.panels.splitView.originalImageLabel;
}

const QString& previewLabel() {
    return AppConfig::shared()->strings.panels.splitView.previewImageLabel;
}

QFont boldened(QFont font) {
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

CircleTooltip::CircleTooltip(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    markerSize = QFontMetrics(boldened(font())).height();
    MiscServices::setSimpleWidgetStyle(this, QStringLiteral("QWidget"), 13, true);
}

QSize CircleTooltip::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize text = metrics.size(Qt::TextSingleLine, originalLabel());
    const int h = metrics.height();
    // As wide as the wider of the two texts is drawn, in bold: in some languages the preview's is the longer one.
    const QFontMetrics bold(boldened(font()));
    const int width = std::max({text.width(), bold.size(Qt::TextSingleLine, originalLabel()).width(),
                                bold.size(Qt::TextSingleLine, previewLabel()).width()});
    return QSize(int(width + (1.7 * h + 5 + h) + 25), std::max(2 * text.height() + 6, h) + 8);
}

void CircleTooltip::paintEvent(QPaintEvent*) {
    const int m = markerSize;
    const int k = int(1.7 * m);
    QPainter painter(this);
    const QFont bold = boldened(font());
    painter.setFont(bold);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Solid: the source gamut and the original image's sample.
    painter.setPen(cieMarkerPen());
    painter.drawLine(QPoint(5, m / 2 + 3), QPoint(k + 5, m / 2 + 3));
    painter.drawEllipse(QRect(QPoint(k + 10, 3), QPoint(m + k + 9, m + 2)));
    // Dotted: the output gamut and the preview's sample.
    painter.setPen(cieMarkerPen(cieSampleDashes));
    painter.drawLine(QPoint(5, m / 2 + 25), QPoint(k + 5, m / 2 + 25));
    painter.drawEllipse(QRect(QPoint(k + 10, 25), QPoint(m + k + 9, m + 24)));

    const int ascent = QFontMetrics(bold).ascent();
    painter.setPen(Qt::black);
    painter.drawText(QPoint(m + k + 15, ascent + 5), originalLabel());
    painter.drawText(QPoint(m + k + 15, ascent + 27), previewLabel());
}
