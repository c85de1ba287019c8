#include "DialogResponder.h"

#include <QCoreApplication>
#include <QLabel>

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
