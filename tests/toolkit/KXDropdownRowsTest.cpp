/*
 * Tests the rows of a drop-down level without opening a popup: where icon, text and chevron go,
 * how high each kind of row is, and how cells look when idle, hovered and reused. Items are turned
 * into display items whose type decides layout and height, and one cell is configured for several
 * of them in turn. Text heights are measured with the style's own fonts, so the expectations do
 * not depend on the fonts installed.
 */
#include "DisplayItem.h"
#include "KXDropdownItem.h"
#include "KXDropdownItemCell.h"
#include "KXDropdownListView.h"
#include "KXDropdownSeparatorCell.h"
#include "KXLabel.h"
#include "KXSeparatorLine.h"
#include "KXStyle.h"
#include "ToolkitTestSupport.h"

#include <QFontMetrics>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// A filled pixmap gives a non-null icon; cases without one leave the item's icon null.
QIcon someIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    return QIcon(pixmap);
}

} // namespace

TEST(KXDropdownRows, CellGeometry) {
    const KXStyle* style = KXStyle::defaultStyle();
    struct Case {
        const char* name;
        int type;
        bool icon;
        QRectF iconRect;
        QRectF textRect;
        bool hasArrow;
        QRectF arrowRect;
    };
    // A 300 x 36 row: padding 10, icon 16, gap 8, chevron 16.
    const Case cases[] = {
        {"leaf", DisplayItem::Leaf, false, {}, {10, 0, 280, 36}, false, {}},
        {"leaf with icon", DisplayItem::Leaf, true, {10, 10, 16, 16}, {34, 0, 256, 36}, false, {}},
        {"branch with icon", DisplayItem::Branch, true, {10, 10, 16, 16}, {34, 0, 232, 36}, true, {274, 10, 16, 16}},
        {"back row", DisplayItem::Back, false, {}, {34, 0, 256, 36}, true, {10, 10, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayItem item;
        item.type = c.type;
        if (c.icon) {
            item.icon = someIcon();
        }
        // With an icon the text starts at 10 + 16 + 8 = 34 and is 300 - 34 - 10 = 256 wide. A
        // branch puts its chevron at 300 - 10 - 16 = 274, so its text ends 8 px earlier, at 266,
        // and is 232 wide. A back row has its chevron in the icon's place. Icon and chevron are
        // centred: (36 - 16) / 2 = 10.
        const ItemCellLayout layout = computeItemCellLayout(&item, style, QRectF(0, 0, 300, 36));
        EXPECT_EQ(layout.iconRect, c.iconRect);
        EXPECT_EQ(layout.textRect, c.textRect);
        EXPECT_EQ(layout.hasArrow, c.hasArrow);
        EXPECT_EQ(layout.arrowRect, c.arrowRect);
    }
    // The branch chevron's left edge lies 26 px from the right edge.
    DisplayItem branch;
    branch.type = DisplayItem::Branch;
    EXPECT_EQ(300 - computeItemCellLayout(&branch, style, QRectF(0, 0, 300, 36)).arrowRect.x(), 26);
}

TEST(KXDropdownRows, RowHeightsFollowModeAndType) {
    const KXStyle* style = KXStyle::defaultStyle();
    const QFontMetrics metrics(style->fonts[7]);
    // A text that needs three lines of the 13-point font in the 280-px text column of a 300-px row.
    QString text;
    while (metrics.boundingRect(QRect(0, 0, 280, 0), Qt::AlignLeft | Qt::TextWordWrap, text).height() <
           3 * metrics.height()) {
        text += QStringLiteral("word ");
    }
    text = text.trimmed();
    // Measured again because trimming the trailing space changed the text; the assertion after it
    // makes sure that three lines are still needed.
    const int threeLines = metrics.boundingRect(QRect(0, 0, 280, 0), Qt::AlignLeft | Qt::TextWordWrap, text).height();
    ASSERT_GE(threeLines, 3 * metrics.height());

    auto* oneLine = new KXDropdownItem("sRGB", 1, QIcon());
    auto* wrapped = new KXDropdownItem(text, 2, QIcon());
    auto* header = new KXDropdownItem("Group", QVariant(), QIcon());
    header->enabled = false;
    // A disabled item with children becomes a header and not a branch. Its child adds no row here,
    // so the level has four rows.
    header->children = {new KXDropdownItem("x", 3, QIcon())};
    auto* separator = new KXDropdownItem;
    separator->type = KXDropdownItem::Separator;
    const QList<KXDropdownItem*> items{oneLine, wrapped, header, separator};

    KXDropdownListView wrap(KXDropdown::Wrap, nullptr, items);
    ASSERT_EQ(wrap.displayItems().size(), 4);
    EXPECT_EQ(wrap.displayItems()[2]->type, DisplayItem::Header);
    // A separator has no display type of its own: it reads as a leaf and is told apart by
    // isSeparator().
    EXPECT_EQ(wrap.displayItems()[3]->type, DisplayItem::Leaf);
    EXPECT_TRUE(wrap.displayItems()[3]->isSeparator());
    KXDropdownListView cut(KXDropdown::Truncate, nullptr, items);

    struct Case {
        const KXDropdownListView* level;
        int row;
        double height;
    };
    const QFontMetrics bold(style->fonts[8]);
    // Wrapped rows are as high as their text plus 10, while truncated ones stay at 36 whatever the
    // text. A header is at least 24: a bold line of 12 px gives 24, one of 18 px gives 28. Row 4
    // is past the end and must give 0.
    const Case cases[] = {
        {&wrap, 0, 36}, {&wrap, 1, threeLines + 10.0},
        {&cut, 1, 36},  {&wrap, 2, std::max(24.0, bold.height() + 10.0)},
        {&wrap, 3, 3},  {&wrap, 4, 0}, // outside the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        KXDropdownListView& level = const_cast<KXDropdownListView&>(*c.level);
        // The width has to be set before heights are asked for, because wrapping depends on it.
        level.setFrame(QRectF(0, 0, 300, 400));
        EXPECT_DOUBLE_EQ(level.heightForRow(level.tableView(), c.row), c.height);
    }
    EXPECT_DOUBLE_EQ(wrap.calculateHeightForWidth(300),
                     36 + threeLines + 10.0 + std::max(24.0, bold.height() + 10.0) + 3);
    // The test owns the nodes and frees them once, although two levels were built over the same
    // list.
    deleteDropdownItemTree(items);
}

TEST(KXDropdownRows, BackAndHeaderRowsLookAndHover) {
    const KXStyle* style = KXStyle::defaultStyle();
    DisplayItem back;
    back.type = DisplayItem::Back;
    back.text = "Printers";
    DisplayItem header;
    header.type = DisplayItem::Header;
    header.text = "Group";
    header.enabled = false;
    DisplayItem leaf;
    leaf.text = "sRGB";

    KXDropdownItemCell cell;
    cell.setFrame(QRectF(0, 0, 300, 36));
    cell.configureForDisplayItem(&back, KXDropdown::Wrap);
    EXPECT_EQ(cell.label()->font(), style->fonts[8]);
    EXPECT_EQ(cell.label()->textColor(), style->colors[26]);
    // The pixel lies halfway across and near the top edge, away from the text, so it shows the
    // row's background.
    EXPECT_EQ(QColor(renderView(&cell).pixel(150, 2)), style->colors[32]); // always on #f0f0f0

    cell.configureForDisplayItem(&header, KXDropdown::Wrap);
    cell.handleHover(true); // a header takes the hover flag but paints nothing
    EXPECT_EQ(QColor(renderView(&cell).pixel(150, 2)), QColor(Qt::white));
    EXPECT_EQ(cell.backingWidget->cursor().shape(), Qt::ArrowCursor);
    cell.prepareForReuse();
    // The hover flag was still set by the header step, so this shows that prepareForReuse() clears
    // it.
    EXPECT_FALSE(cell.isHovered());
    EXPECT_EQ(cell.row, -1);
    EXPECT_TRUE(cell.label()->text().isEmpty());

    cell.configureForDisplayItem(&leaf, KXDropdown::Wrap);
    // The cell last showed bold rows, so going back to the normal font proves that configuring
    // replaces the old look.
    EXPECT_EQ(cell.label()->font(), style->fonts[7]);
    EXPECT_EQ(cell.label()->textColor(), style->colors[24]);
    cell.handleHover(true);
    EXPECT_EQ(QColor(renderView(&cell).pixel(150, 2)), style->colors[28]);
    cell.handleHover(false);
    EXPECT_EQ(QColor(renderView(&cell).pixel(150, 2)), QColor(Qt::white));
}

TEST(KXDropdownRows, SeparatorCellIsAnInsetLine) {
    KXDropdownSeparatorCell cell;
    EXPECT_EQ(cell.reuseIdentifier(), "SeparatorCell");
    cell.setFrame(QRectF(0, 0, 100, 3));
    EXPECT_EQ(cell.line()->frame, QRectF(0, 0, 100, 3));
    EXPECT_EQ(cell.line()->separatorType, 2);
    // Row 1 is the middle of the three pixel rows. Columns 3 and 96 each lie three pixels in from
    // their end, so the inset is checked on both sides.
    const QImage image = renderView(cell.line());
    EXPECT_EQ(QColor(image.pixel(3, 1)), QColor(Qt::white));  // inside the inset
    EXPECT_NE(QColor(image.pixel(50, 1)), QColor(Qt::white)); // the line
    EXPECT_EQ(QColor(image.pixel(96, 1)), QColor(Qt::white));
}
