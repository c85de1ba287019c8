/*
 * Keeps a centred label over one preview half. An event filter on the half calls place() at every
 * resize, and show() calls it after setting the text, because the label's height depends on how
 * the words wrap.
 */
#include "SplitViewHalfMessage.h"

#include "KXLabel.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

SplitViewHalfMessage::SplitViewHalfMessage(QWidget* half)
    : QObject(half)
    , half(half) {
    label = new KXLabel(QString());
    label->setFont(label->style()->fonts[3]);
    label->setTextColor(label->style()->colors[17]);
    label->setAlignment(KX::Center);
    label->setLineBreakMode(KXLabel::WordWrap);
    label->backingWidget->setParent(half);
    // Mouse input over the text goes on to the half beneath.
    label->backingWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->backingWidget->hide();
    half->installEventFilter(this);
}

SplitViewHalfMessage::~SplitViewHalfMessage() {
    // The label's widget is the half's child: Qt takes it when the half goes first.
    delete label;
}

void SplitViewHalfMessage::show(const QString& text) {
    label->setText(text);
    place();
    label->backingWidget->show();
    label->backingWidget->raise();
}

void SplitViewHalfMessage::hide() {
    label->backingWidget->hide();
}

bool SplitViewHalfMessage::isShown() const {
    // Reads the label's own hidden flag, so a message still counts as shown while the half itself
    // is off screen.
    return label->backingWidget && !label->backingWidget->isHidden();
}

QString SplitViewHalfMessage::text() const {
    return label->text();
}

bool SplitViewHalfMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == half && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void SplitViewHalfMessage::place() {
    if (!label->backingWidget)
        return;
    // In a half of 300 by 200, the text is 260 wide; if it wraps to 40 high, it sits at (20, 80).
    const double width = std::max(0, half->width() - 2 * sideMargin);
    const double height = std::min<double>(label->heightForWidth(width), half->height());
    label->setFrame(QRectF((half->width() - width) * 0.5, (half->height() - height) * 0.5, width, height));
}
