#include "DropGroupBox.h"

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>

DropGroupBox::DropGroupBox(QWidget* parent)
    : QGroupBox(parent) {
    setAcceptDrops(true);
}

void DropGroupBox::takeDropsFor(QWidget* cover) {
    if (!cover || cover == this || covers.contains(cover))
        return;
    covers.append(cover);
    cover->setAcceptDrops(true);
    cover->installEventFilter(this);
}

bool DropGroupBox::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() || !covers.contains(static_cast<QWidget*>(watched)))
        return QGroupBox::eventFilter(watched, event);
    // Handled here directly: sent on as an event, an unaccepted drag would travel up to the cover again.
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::DragLeave:
        dragLeaveEvent(static_cast<QDragLeaveEvent*>(event));
        return true;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    default:
        return QGroupBox::eventFilter(watched, event);
    }
}

void DropGroupBox::setDragOver(bool over) {
    if (dragOver == over)
        return;
    dragOver = over;
    update();
}

void DropGroupBox::paintEvent(QPaintEvent* event) {
    QGroupBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(Qt::gray), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half-pixel coordinates put the 1 px line exactly on the pixels one in from each edge.
    painter.drawRect(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

void DropGroupBox::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return; // left unaccepted: the drag is refused over the box
    event->acceptProposedAction();
    setDragOver(true);
}

void DropGroupBox::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    setDragOver(false);
}

void DropGroupBox::dropEvent(QDropEvent* event) {
    setDragOver(false);
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasUrls())
        return;
    QList<QUrl> urls = mime->urls();
    if (!urls.isEmpty()) {
        emit urlsDropped(urls);
        return;
    }
    // Some sources announce URLs whose list Qt cannot parse; their raw uri-list may still name the files.
    const QLatin1String uriList("text/uri-list");
    if (mime->hasFormat(uriList)) {
        const QList<QByteArray> lines = mime->data(uriList).split('\n');
        for (const QByteArray& line : lines) {
            // A line of only white space (the carriage return of a CRLF list) names nothing.
            const QString part = QString::fromUtf8(line).trimmed();
            if (!part.isEmpty())
                urls.append(QUrl::fromUserInput(part));
        }
    }
    if (!urls.isEmpty())
        emit urlsDropped(urls);
    else
        emit dropFailedWithBadName();
}
