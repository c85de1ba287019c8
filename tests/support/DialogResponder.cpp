#include "DialogResponder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include "KXButton.h"
#include "KXDialogBaseView.h"
#include "KXLabel.h"
#include "KXWidgetView.h"

namespace {

void collectTexts(const KXView* view, const KXLabel* skip, QStringList& texts) {
    if (const auto* label = qobject_cast<const KXLabel*>(view)) {
        if (label != skip && !label->text().isEmpty())
            texts.append(label->text());
    } else if (const auto* hosted = qobject_cast<const KXWidgetView*>(view)) {
        if (const auto* qlabel = qobject_cast<const QLabel*>(hosted->hostedWidget.data()))
            if (!qlabel->text().isEmpty())
                texts.append(qlabel->text());
    }
    for (const KXView* child : view->subviews)
        collectTexts(child, skip, texts);
}

void collectButtons(KXView* view, QList<KXButton*>& buttons) {
    if (auto* button = qobject_cast<KXButton*>(view))
        buttons.append(button);
    for (KXView* child : view->subviews)
        collectButtons(child, buttons);
}

QList<KXButton*> buttonsOf(const KXDialogContentView* view) {
    QList<KXButton*> buttons;
    collectButtons(const_cast<KXDialogContentView*>(view), buttons);
    return buttons;
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& position) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

const KXLabel* headingLabel(const KXDialogContentView* view) {
    const auto* frame = qobject_cast<const KXDialogBaseView*>(view);
    return frame ? frame->titleLabel : nullptr;
}

} // namespace

DialogResponder::DialogResponder() {
    KXDialogContentView::setPresentHook(
        [this](KXDialogContentView* view, QWidget* parent, const QString& title) { respond(view, parent, title); });
}

DialogResponder::~DialogResponder() {
    KXDialogContentView::setPresentHook({});
}

void DialogResponder::queue(Answer answer) {
    answers.append(answer);
}

void DialogResponder::setHandler(Handler value) {
    handler = std::move(value);
}

void DialogResponder::setProcessEventsWhileOpen(bool process) {
    processEvents = process;
}

QStringList DialogResponder::labelTexts(const KXDialogContentView* view) {
    QStringList texts;
    collectTexts(view, nullptr, texts);
    return texts;
}

QStringList DialogResponder::buttonTexts(const KXDialogContentView* view) {
    QStringList texts;
    for (const KXButton* button : buttonsOf(view))
        texts.append(button->text());
    return texts;
}

bool DialogResponder::clickButton(KXDialogContentView* view, const QString& text) {
    for (KXButton* button : buttonsOf(view)) {
        if (button->text() != text)
            continue;
        if (!button->isEnabled() || !button->backingWidget)
            return false;
        // The window would be fixed at the optimal size, which lays the dialog out; without a window, do the same.
        if (view->frame.isEmpty())
            view->setFrame(QRectF(QPointF(0, 0), view->getEffectiveOptimalSize()));
        const QPointF centre = QRectF(button->rect()).center();
        sendMouse(button->backingWidget, QEvent::MouseButtonPress, centre);
        sendMouse(button->backingWidget, QEvent::MouseButtonRelease, centre);
        return true;
    }
    return false;
}

void DialogResponder::respond(KXDialogContentView* view, QWidget* parent, const QString& title) {
    Presented record;
    record.className = QString::fromLatin1(view->metaObject()->className());
    record.windowTitle = title;
    record.parent = parent;
    const KXLabel* heading = headingLabel(view);
    if (heading)
        record.heading = heading->text();
    QStringList texts;
    collectTexts(view, heading, texts);
    record.body = texts.join(QLatin1Char('\n'));
    presented.append(record);

    ++depth;
    maximumDepth = qMax(maximumDepth, depth);
    if (processEvents)
        QCoreApplication::processEvents();
    if (!answers.isEmpty()) {
        switch (answers.takeFirst()) {
        case Answer::Accept:
            view->accept();
            break;
        case Answer::Reject:
            view->reject();
            break;
        case Answer::Close:
            break;
        }
    } else if (handler) {
        handler(view, record);
    }
    --depth;
}
