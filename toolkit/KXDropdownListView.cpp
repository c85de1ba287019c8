/*
 * Shows one level of the drop-down tree as a table. buildDisplayList() turns the items into
 * display rows, the table asks for their number, heights and cells through the data source
 * methods, and a click comes back as a leaf, branch or back signal. The view doesn't change levels
 * itself; it leaves that to the receivers of its signals. The display rows are owned here, and
 * cells keep plain pointers to them, so rows must outlive their use by the table.
 */
#include "KXDropdownListView.h"

#include "DisplayItem.h"
#include "KXDropdownItem.h"
#include "KXDropdownItemCell.h"
#include "KXDropdownSeparatorCell.h"
#include "KXStyle.h"
#include "KXTableView.h"

// Keeps the address of the list, not a copy, so the list must outlive every call to
// buildDisplayList().
KXDropdownListView::KXDropdownListView(KXDropdown::DropdownContentMode mode, KXDropdownItem* parentItem,
                                       const QList<KXDropdownItem*>& list, KXView* parentView)
    : KXView(parentView)
    , parent(parentItem)
    , items(&list)
    , contentMode(mode) {
    table = new KXTableView(this);
    // Never placed in a view, so it has no parent and the destructor must delete it.
    measuringCell = new KXDropdownItemCell(nullptr);
    connect(table, &KXTableView::cellClicked, this, &KXDropdownListView::onCellClicked);
    // Built before the table gets its data source, so that the first questions find the rows
    // ready.
    buildDisplayList();
    table->setDataSource(this);
}

KXDropdownListView::~KXDropdownListView() {
    // The table (a subview) still asks its data source while it goes; let it go first.
    table->setDataSource(nullptr);
    cleanupDisplayItems();
    delete measuringCell;
    measuringCell = nullptr;
}

void KXDropdownListView::cleanupDisplayItems() {
    qDeleteAll(rows);
    rows.clear();
}

void KXDropdownListView::buildDisplayList() {
    cleanupDisplayItems();
    // Below the top level, a back row with the parent's text comes first. Row numbers therefore
    // differ from item positions, by the skipped null entries too, and must be looked up in rows.
    if (parent) {
        auto* back = new DisplayItem;
        back->type = DisplayItem::Back;
        back->text = parent->text();
        rows.append(back);
    }
    for (KXDropdownItem* item : *items) {
        if (!item) {
            continue;
        }
        auto* row = new DisplayItem;
        row->item = item;
        row->enabled = item->enabled;
        row->separator = item->type == KXDropdownItem::Separator;
        if (!row->separator) {
            row->text = item->text();
            row->icon = item->icon();
            // An item with children is a branch that can be entered if enabled, and otherwise a
            // header that can't be clicked. One without children is a leaf in either case; its
            // enabled flag decides about clicks.
            row->type = item->children.isEmpty() ? DisplayItem::Leaf
                        : item->enabled          ? DisplayItem::Branch
                                                 : DisplayItem::Header;
        }
        rows.append(row);
    }
}

double KXDropdownListView::rowHeight(int row, double width) const {
    if (row < 0 || row >= rows.size()) {
        return 0;
    }
    const DisplayItem* item = rows[row];
    if (item->isSeparator()) {
        return style()->separatorRowHeight;
    }
    measuringCell->setStyle(style()); // the level's style, which it takes from the popup once placed
    // One spare cell is reconfigured for each row, so measuring uses the same fonts, wrapping and
    // layout as the visible cells.
    measuringCell->configureForDisplayItem(item, contentMode);
    return measuringCell->heightForWidth(width);
}

double KXDropdownListView::calculateHeightForWidth(double width) const {
    double total = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // Separators of 9 and two rows of 28 add up to 65, for example. Wrapped texts make the sum
        // depend on the width.
        total += rowHeight(i, width);
    }
    return total;
}

int KXDropdownListView::numberOfRows(KXTableView*) const {
    return int(rows.size());
}

double KXDropdownListView::heightForRow(KXTableView* tableView, int row) const {
    return rowHeight(row, tableView->width());
}

KXTableViewCell* KXDropdownListView::cellForRow(KXTableView* tableView, int row) {
    if (row < 0 || row >= rows.size()) {
        return nullptr;
    }
    const DisplayItem* item = rows[row];
    if (item->isSeparator()) {
        KXTableViewCell* cell = tableView->dequeueReusableCell(ReuseIdentifiers::SeparatorCell);
        return cell ? cell : new KXDropdownSeparatorCell(nullptr);
    }
    // The cast holds because KXDropdownItemCell registers itself under this identifier, while
    // separators use another.
    auto* cell = static_cast<KXDropdownItemCell*>(tableView->dequeueReusableCell(ReuseIdentifiers::ItemCell));
    if (!cell) {
        cell = new KXDropdownItemCell(nullptr);
        // Only at creation: a reused cell keeps its connections.
        connect(cell, &KXDropdownItemCell::showTooltipRequested, this, &KXDropdownListView::showTooltipRequested);
        connect(cell, &KXDropdownItemCell::hideTooltipRequested, this, &KXDropdownListView::hideTooltipRequested);
    }
    // Set for new and reused cells alike, so both follow the current setting.
    cell->setTooltipsEnabled(tooltipsEnabled);
    cell->configureForDisplayItem(item, contentMode);
    return cell;
}

QSizeF KXDropdownListView::calculateOptimalSize() const {
    return QSizeF(200, 200);
}

void KXDropdownListView::layoutSubviews() {
    KXView::layoutSubviews();
    table->setFrame(QRectF(rect()));
}

void KXDropdownListView::onCellClicked(int row) {
    if (row < 0 || row >= rows.size()) {
        return;
    }
    const DisplayItem* item = rows[row];
    // Disabled rows, headers among them, and separators swallow the click without a signal.
    if (!item->enabled || item->isSeparator()) {
        return;
    }
    switch (item->type) {
    case DisplayItem::Leaf:
        emit leafSelected(item->item);
        break;
    case DisplayItem::Branch:
        emit branchSelected(item->item);
        break;
    case DisplayItem::Back:
        emit backRequested();
        break;
    default:
        break;
    }
}
