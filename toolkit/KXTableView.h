#pragma once

#include "KXScrollView.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

class KXTableViewCell;
class KXTableViewDataSource;

// A vertical list of rows of varying height. Only rows meeting the viewport have a cell; cells that scroll
// out go to a pool per reuse identifier and come back first in, first out through dequeueReusableCell.
class KXTableView : public KXScrollView {
    Q_OBJECT

public:
    explicit KXTableView(KXView* parent = nullptr);
    ~KXTableView() override;

    KXTableViewDataSource* dataSource() const { return source; }
    void setDataSource(KXTableViewDataSource* source);
    KXTableViewCell* dequeueReusableCell(const QString& identifier);

    KXView* cellContainer() const { return container; }
    const QHash<int, KXTableViewCell*>& visibleCells() const { return visible; }
    const QList<double>& rowHeights() const { return heights; }
    const QList<double>& rowOffsets() const { return offsets; }
    int pooledCellCount(const QString& identifier) const { return reusePool.value(identifier).size(); }

    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reloadData();

signals:
    void cellClicked(int row);

private slots:
    void updateVisibleCells();

private:
    void updateAllRowGeometries();
    void updateHoverStateForMousePosition(const QPoint& globalPosition);
    void recycle(KXTableViewCell* cell);
    int rowAt(const QPointF& contentPoint) const;

    KXView* container = nullptr;
    KXTableViewDataSource* source = nullptr;
    QHash<QString, QList<KXTableViewCell*>> reusePool;
    QHash<int, KXTableViewCell*> visible;
    QList<double> heights;
    QList<double> offsets;
    double lastLayoutWidth = -1;
    bool geometryDirty = true;
};
