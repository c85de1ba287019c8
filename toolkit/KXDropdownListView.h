#pragma once

#include "KXDropdown.h"
#include "KXTableViewDataSource.h"
#include "KXView.h"

#include <QList>
#include <QPoint>
#include <QString>

class KXDropdownItem;
class KXDropdownItemCell;
class KXTableView;
struct DisplayItem;

// One level of a drop-down popup: the rows of one list of the item tree, shown in a table view.
class KXDropdownListView : public KXView, public KXTableViewDataSource {
    Q_OBJECT

public:
    // `items` is referenced, not copied: the drop-down's top level or a branch's children.
    KXDropdownListView(KXDropdown::DropdownContentMode mode, KXDropdownItem* parentItem,
                       const QList<KXDropdownItem*>& items, KXView* parent = nullptr);
    ~KXDropdownListView() override;

    KXTableView* tableView() const { return table; }
    KXDropdownItem* parentItem() const { return parent; }
    const QList<DisplayItem*>& displayItems() const { return rows; }

    void buildDisplayList();
    void cleanupDisplayItems();
    double calculateHeightForWidth(double width) const;
    void setTooltipsEnabled(bool enabled) { tooltipsEnabled = enabled; }

    int numberOfRows(KXTableView* table) const override;
    double heightForRow(KXTableView* table, int row) const override;
    KXTableViewCell* cellForRow(KXTableView* table, int row) override;

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;

signals:
    void leafSelected(KXDropdownItem* item);
    void branchSelected(KXDropdownItem* item);
    void backRequested();
    void showTooltipRequested(const QString& text, const QPoint& globalPos);
    void hideTooltipRequested();

public slots:
    void onCellClicked(int row);

private:
    double rowHeight(int row, double width) const;

    KXDropdownItem* parent = nullptr;
    const QList<KXDropdownItem*>* items = nullptr;
    KXDropdown::DropdownContentMode contentMode;
    QList<DisplayItem*> rows;
    KXTableView* table = nullptr;
    KXDropdownItemCell* measuringCell = nullptr;
    bool tooltipsEnabled = false;
};
