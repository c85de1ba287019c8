/*
 * Wraps a line edit in a view that draws the frame itself. The constructor copies Options and
 * applies them once to the line edit, whose signals are passed on as the control's own. Layout
 * stretches the line edit over the view, and paint events caught by the filter draw background and
 * border behind it.
 */
#include "KXTextInputControl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

// Reads the default style, since no view exists yet to supply one through style().
KXTextInputControl::Options::Options() {
    const KXStyle* s = KXStyle::defaultStyle();
    cornerRadius = s->fieldCornerRadius;
    borderColor = s->colors[12];
    backgroundColor = s->colors[8];
    textColor = s->colors[16];
    font = s->fonts[5];
    alignment = Qt::AlignLeft | Qt::AlignVCenter;
}

KXTextInputControl::KXTextInputControl(const Options& opts, KXView* parent)
    : KXView(parent)
    , options(opts) {
    lineEdit = new QLineEdit(backingWidget);
    lineEdit->setFont(options.font);
    lineEdit->setText(options.text);
    lineEdit->setPlaceholderText(options.placeholderText.isNull() ? style()->placeholderText : options.placeholderText);
    lineEdit->setAlignment(options.alignment);
    // The default black follows the style in force; a colour the screen chose is kept.
    const QColor color =
        options.textColor == KXStyle::defaultStyle()->colors[16] ? style()->colors[16] : options.textColor;
    // Each arg call fills both uses of its marker: the colour goes to %1, the padding to the two
    // %2. name() yields #rrggbb, so alpha is dropped.
    lineEdit->setStyleSheet(QStringLiteral("\n        QLineEdit {\n            background: transparent;\n"
                                           "            border: none;\n            color: %1;\n"
                                           "            padding-left: %2px;\n            padding-right: %2px;\n"
                                           "        }\n    ")
                                .arg(color.name())
                                .arg(style()->fieldPadding));
    // Connected after the initial setText, so the starting text emits no textChanged. Later
    // setText calls do emit it when the text differs.
    connect(lineEdit, &QLineEdit::textChanged, this, &KXTextInputControl::textChanged);
    connect(lineEdit, &QLineEdit::editingFinished, this, &KXTextInputControl::editingFinished);
}

QString KXTextInputControl::text() const {
    return lineEdit->text();
}

void KXTextInputControl::setText(const QString& text) {
    lineEdit->setText(text);
}

void KXTextInputControl::setPlaceholderText(const QString& text) {
    options.placeholderText = text;
    lineEdit->setPlaceholderText(text);
}

void KXTextInputControl::setEnabled(bool enabled) {
    lineEdit->setEnabled(enabled);
    backingWidget->setEnabled(enabled);
    update();
}

QSizeF KXTextInputControl::calculateOptimalSize() const {
    const QFontMetrics metrics(options.font);
    // A font 17 pixels high gives 29, unless controlHeight is larger.
    return QSizeF(150, std::max(metrics.height() + 12, style()->controlHeight));
}

void KXTextInputControl::layoutSubviews() {
    KXView::layoutSubviews();
    // The line edit is a plain widget, not a subview, so the base pass does not place it.
    lineEdit->setGeometry(rect());
}

void KXTextInputControl::paint() {
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A stroke is centred on its path. The one-pixel inset, 148 by 28 in a view of 150 by 30,
    // keeps its outer half inside the widget.
    path.addRoundedRect(QRectF(1, 1, width() - 2, height() - 2), options.cornerRadius, options.cornerRadius);
    const QColor transparent(Qt::transparent);
    if (options.backgroundColor.isValid() && options.backgroundColor != transparent)
        painter.fillPath(path, options.backgroundColor);
    if (options.borderColor.isValid() && options.borderColor != transparent) {
        painter.strokePath(
            path, QPen(options.borderColor, style()->borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    }
}

// Painting on a widget is allowed only during its paint event, so paint() must be called from
// here.
bool KXTextInputControl::eventFilter(QObject* watched, QEvent* event) {
    // Not consumed: the backing widget paints its own styled background afterwards.
    if (watched == backingWidget.data() && event->type() == QEvent::Paint)
        paint();
    return KXView::eventFilter(watched, event);
}
