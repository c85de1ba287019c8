#pragma once

#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QUrl>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QPaintEvent;

// The drop target of the thumbnail strip: accepts drags that carry URLs and hands a drop on as a list of URLs.
// It checks no file type and touches no catalogue; whoever receives the URLs decides what to keep.
class DropGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit DropGroupBox(QWidget* parent = nullptr);

    // True while a drag carrying URLs is over the box.
    bool isDragOver() const { return dragOver; }

    // Takes the drags aimed at a widget that lies over the box, such as a label or a button drawn on it; Qt would
    // otherwise offer them only to that widget and its own parents.
    void takeDropsFor(QWidget* cover);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void urlsDropped(const QList<QUrl>& urls);
    // A drop that claimed URLs but from which not one could be taken.
    void dropFailedWithBadName();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragOver(bool over);

    bool dragOver = false;
    QList<QPointer<QWidget>> covers;
};
