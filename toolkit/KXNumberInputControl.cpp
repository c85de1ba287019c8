/*
 * Keeps one number within a range and shows it in a line edit, with two optional step buttons
 * beside it. Typed text and button clicks both end in setValue, which clamps, rewrites the text
 * and emits valueChanged on a real change. m_value is the exact number and the text a rounded
 * picture of it, so steps start from m_value. The event filter commits text on focus loss, tracks
 * hover and press, and has paint() draw everything that lies beneath the child widgets.
 */
#include "KXNumberInputControl.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QToolButton>
#include <QtGlobal>

#include <cmath>

KXNumberInputControl::Options::Options() {
    const KXStyle* s = KXStyle::defaultStyle();
    cornerRadius = s->numberFieldCornerRadius;
    borderColor = s->colors[12];
    backgroundColor = s->colors[8];
    alignment = Qt::AlignLeft | Qt::AlignVCenter;
}

KXNumberInputControl::KXNumberInputControl(const Options& opts, KXView* parent)
    : KXView(parent)
    , options(opts) {
    const KXStyle* s = style();
    lineEdit = new QLineEdit(backingWidget);
    lineEdit->setFont(s->fonts[5]);
    // One locale for what may be typed and how it is read: "12.5" everywhere.
    validator = new QDoubleValidator(options.minimum, options.maximum, options.decimals, this);
    validator->setLocale(QLocale::c());
    lineEdit->setValidator(validator);
    lineEdit->installEventFilter(this);
    // Background and border are left out of the line edit because paint() draws them for the whole
    // control underneath.
    lineEdit->setStyleSheet(
        QStringLiteral("background: transparent; border: none; padding-left: %1px; padding-right: %1px;")
            .arg(s->fieldPadding));
    lineEdit->setAlignment(options.alignment);

    const QString buttonSheet = QStringLiteral("\n        QToolButton {\n            border: none;\n"
                                               "            background: transparent;\n            color: %1;\n"
                                               "            padding-bottom: 2px;\n        }\n    ")
                                    .arg(s->colors[17].name());
    minusButton = new QToolButton(backingWidget);
    minusButton->setText(QStringLiteral("-"));
    plusButton = new QToolButton(backingWidget);
    plusButton->setText(QStringLiteral("+"));
    for (QToolButton* button : {minusButton, plusButton}) {
        button->setAutoRepeat(true);
        button->setFont(s->fonts[6]);
        button->installEventFilter(this);
        button->setStyleSheet(buttonSheet);
    }
    divider = new QFrame(backingWidget);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("QFrame { background-color: %1; }").arg(s->colors[13].name()));
    // The steppers are hidden rather than left uncreated, so the connections below and the event
    // filter can use the pointers without a null check.
    if (!options.showStepper) {
        minusButton->hide();
        plusButton->hide();
        divider->hide();
    }
    connect(lineEdit, &QLineEdit::editingFinished, this, &KXNumberInputControl::onTextFinished);
    connect(plusButton, &QToolButton::clicked, this, &KXNumberInputControl::onIncrement);
    connect(minusButton, &QToolButton::clicked, this, &KXNumberInputControl::onDecrement);

    setValue(options.minimum);
    refreshText();
}

// The minimum is applied last and wins if the range is crossed. Changes up to 1e-9 count as none
// and emit nothing.
void KXNumberInputControl::setValue(double v) {
    const double boundedValue = std::max(std::min(v, options.maximum), options.minimum);
    if (std::fabs(boundedValue - m_value) > 1e-9) {
        m_value = boundedValue;
        refreshText();
        emit valueChanged(m_value);
    } else {
        // The text may still differ from the value: with value and maximum both 10, a typed 25
        // clamps back to 10 and the field must show that again.
        refreshText();
    }
}

void KXNumberInputControl::refreshText() {
    // Rewriting the text is not an edit, so textChanged stays silent; the earlier blocking state
    // is put back in case a caller had set it. setText also clears the modified flag that
    // onTextFinished tests.
    const bool wasBlocked = lineEdit->blockSignals(true);
    lineEdit->setText(QString::number(m_value, 'f', options.decimals));
    lineEdit->blockSignals(wasBlocked);
}

// Runs on editingFinished and on focus loss. Focus loss can trigger both, and the second call then
// finds the modified flag cleared. Unlike editingFinished, the event filter also delivers text the
// validator does not accept, such as an empty field, which fails to parse and is replaced by the
// current value.
void KXNumberInputControl::onTextFinished() {
    // Only what the user typed is read back: leaving an untouched field keeps the exact value, which the
    // shown text may round (12.1 shown as "12").
    if (!lineEdit->isModified())
        return;
    lineEdit->setModified(false);
    bool ok = false;
    double typed = QLocale::c().toDouble(lineEdit->text(), &ok);
    if (!ok) {
        refreshText();
        return;
    }
    // Only typing is rounded, halves away from zero (12.5 becomes 13); setValue and the steppers
    // can still store fractions.
    if (options.valueType == 0)
        typed = std::round(typed);
    setValue(typed);
}

void KXNumberInputControl::stepBy(double direction) {
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    double step = options.step;
    // With a step of 0.5, Shift gives 5 and Control 0.05; Shift wins when both are held.
    if (modifiers & Qt::ShiftModifier)
        step *= 10;
    else if (modifiers & Qt::ControlModifier)
        step *= 0.1;
    setValue(m_value + direction * step);
}

void KXNumberInputControl::onIncrement() {
    stepBy(1);
}

void KXNumberInputControl::onDecrement() {
    stepBy(-1);
}

QSizeF KXNumberInputControl::calculateOptimalSize() const {
    const QFontMetrics metrics(lineEdit->font());
    return QSizeF(120, std::max(metrics.height() + 12, style()->controlHeight));
}

void KXNumberInputControl::layoutSubviews() {
    KXView::layoutSubviews();
    const int w = width();
    const int h = height();
    const int a = options.showStepper ? style()->stepperWidth : 0;
    const int b = style()->stepperInset;
    // With w = 200 and a = 40 the field gets 160 pixels, minus starts at 160, plus at 180, and the
    // divider lies on column 179, the last one of minus.
    lineEdit->setGeometry(0, 0, w - a, h);
    if (options.showStepper) {
        minusButton->setGeometry(w - a, 0, a / 2, h);
        divider->setGeometry(w - a / 2 - 1, b, 1, h - 2 * b);
        plusButton->setGeometry(w - a / 2, 0, a / 2, h);
    }
}

void KXNumberInputControl::paint() {
    const KXStyle* s = style();
    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on the pixels, which keeps its straight
    // edges sharp under antialiasing.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    const QColor transparent(Qt::transparent);
    const double radius = options.cornerRadius;
    if (options.backgroundColor != transparent) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(options.backgroundColor);
        painter.drawRoundedRect(r, radius, radius);
    }
    if (options.showStepper) {
        const double inner = options.cornerRadius > 0 ? options.cornerRadius - 1 : 0;
        const struct {
            QToolButton* button;
            bool hovered;
            bool pressed;
        } buttons[] = {{minusButton, minusHovered, minusPressed}, {plusButton, plusHovered, plusPressed}};
        painter.setPen(Qt::NoPen);
        for (const auto& b : buttons) {
            if (!b.pressed && !b.hovered)
                continue;
            painter.setBrush(s->colors[b.pressed ? 23 : 22]);
            painter.drawRoundedRect(QRectF(b.button->geometry()).adjusted(1, 1, -1, -1), inner, inner);
        }
    }
    // Drawn last so that the highlights cannot cover the border.
    if (options.borderColor != transparent) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(options.borderColor, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRoundedRect(r, radius, radius);
    }
}

bool KXNumberInputControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit && event->type() == QEvent::FocusOut) {
        onTextFinished();
    } else if (watched == minusButton || watched == plusButton) {
        const bool minus = watched == minusButton;
        bool& hovered = minus ? minusHovered : plusHovered;
        bool& pressed = minus ? minusPressed : plusPressed;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressed = true;
            update();
            break;
        case QEvent::MouseButtonRelease:
            pressed = false;
            update();
            break;
        case QEvent::Enter:
            hovered = true;
            update();
            break;
        case QEvent::Leave:
            hovered = false;
            update();
            break;
        default:
            break;
        }
    } else if (watched == backingWidget.data() && event->type() == QEvent::Paint) {
        paint();
    }
    return KXView::eventFilter(watched, event);
}
