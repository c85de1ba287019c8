/*
 * Checks how a dropdown picks its selection, measures itself and paints its closed field. Small
 * helpers build item trees on the heap and hand them to setItems, after which the tests read back
 * the selection, the computed widths or single pixels of a rendered image. Expected widths are
 * rebuilt from the font metrics of the default style plus fixed paddings, so they hold for
 * whichever font is installed. Signal spies confirm that selecting from code stays silent.
 */
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXStyle.h"
#include "ToolkitTestSupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The constructor takes no enabled flag, so it is set on the item afterwards, before any dropdown
// has seen it.
KXDropdownItem* leaf(const QString& text, int data, bool enabled = true) {
    auto* item = new KXDropdownItem(text, data, QIcon());
    item->enabled = enabled;
    return item;
}

// Only the child list makes this a branch, since its type stays as constructed. Its data is an
// invalid QVariant, so a test that wants to find a branch by data must fill that in itself.
KXDropdownItem* branch(const QString& text, QList<KXDropdownItem*> children, bool enabled = true) {
    auto* item = new KXDropdownItem(text, QVariant(), QIcon());
    item->children = children;
    item->enabled = enabled;
    return item;
}

KXDropdownItem* separator() {
    auto* item = new KXDropdownItem;
    item->type = KXDropdownItem::Separator;
    return item;
}

// An icon whose left half is transparent and right half opaque red.
QIcon halfIcon() {
    QPixmap pixmap(16, 16);
    // A new QPixmap holds undefined pixels, so the left half is transparent only because of this
    // fill.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(8, 0, 8, 16, Qt::red);
    // Drawing has to be finished before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// Each case hands a tree to a fresh dropdown and compares the text of the item it selects by
// itself. The spy is attached before setItems, so a signal from that automatic selection would be
// counted.
TEST(KXDropdown, SetItemsSelectsTheFirstEnabledLeafInPreOrder) {
    struct Case {
        const char* name;
        // A function rather than a ready list, so the items are created only when their case runs
        // and no two dropdowns share them.
        std::function<QList<KXDropdownItem*>()> build;
        QString selected; // empty: nothing selected
    };
    const Case cases[] = {
        {"branch first",
         [] {
             return QList<KXDropdownItem*>{branch("G", {leaf("a", 1), leaf("b", 2)}), leaf("c", 3)};
         },
         "a"},
        {"disabled branch with enabled leaf",
         [] {
             // Disabling a branch does not shut out its children: "a" inside the disabled "G"
             // still wins over the later, enabled "c".
             return QList<KXDropdownItem*>{branch("G", {leaf("a", 1)}, false), leaf("c", 3)};
         },
         "a"},
        {"disabled leaves skipped",
         [] {
             return QList<KXDropdownItem*>{leaf("x", 1, false), leaf("y", 2)};
         },
         "y"},
        {"nothing selectable",
         [] {
             return QList<KXDropdownItem*>{separator(), leaf("x", 1, false)};
         },
         ""},
        {"empty", [] { return QList<KXDropdownItem*>{}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXDropdown dropdown;
        QSignalSpy spy(&dropdown, &KXDropdown::itemSelected);
        dropdown.setItems(c.build());
        if (c.selected.isEmpty()) {
            EXPECT_EQ(dropdown.selectedItem(), nullptr);
        } else {
            ASSERT_NE(dropdown.selectedItem(), nullptr);
            EXPECT_EQ(dropdown.selectedItem()->text(), c.selected);
        }
        EXPECT_EQ(spy.count(), 0);
    }
}

// Walks one dropdown through a series of lookups, each starting from the selection the previous
// one left. Unlike the automatic choice in setItems, a lookup by data ignores the enabled flag.
TEST(KXDropdown, SetSelectedDataFindsAnyItemButSeparators) {
    KXDropdown dropdown;
    QSignalSpy spy(&dropdown, &KXDropdown::itemSelected);
    auto* group = branch("G", {leaf("off", 2, false)});
    // Gives the branch data of its own, because the helper leaves it invalid and the lookup for 5
    // would find nothing.
    group->payload->data = 5;
    dropdown.setItems({leaf("a", 1), separator(), group, leaf("b", 3)});
    // Remembers the automatic selection, "a", so that the last lookup can be checked by pointer
    // and not only by text.
    KXDropdownItem* first = dropdown.selectedItem();
    dropdown.setSelectedData(2); // a disabled item is found
    EXPECT_EQ(dropdown.selectedItem()->text(), "off");
    dropdown.setSelectedData(2);
    dropdown.setSelectedData(99); // no match: unchanged
    EXPECT_EQ(dropdown.selectedItem()->text(), "off");
    dropdown.setSelectedData(QVariant()); // the separator's invalid data never matches
    EXPECT_EQ(dropdown.selectedItem()->text(), "off");
    dropdown.setSelectedData(5); // a branch is found too
    EXPECT_EQ(dropdown.selectedItem(), group);
    dropdown.setSelectedData(1);
    EXPECT_EQ(dropdown.selectedItem(), first);
    EXPECT_EQ(spy.count(), 0);
}

TEST(KXDropdown, OptimalWidthFollowsTheSelectionWithinLimits) {
    const QFontMetrics metrics(KXStyle::defaultStyle()->fonts[7]);
    KXDropdown dropdown;
    // Placeholder: "Select..." + 20 + 16 + 8, at least 100.
    EXPECT_EQ(dropdown.getEffectiveOptimalSize(),
              QSizeF(std::max(100.0, metrics.horizontalAdvance("Select...") + 44.0), 32));
    QString text = "Profile";
    // Stops at the first width of 300 or more. With the 44 of padding that gives at least 344,
    // clear of the lower limit of 100 and, as one "w" adds little, below the upper limit of 400.
    while (metrics.horizontalAdvance(text) < 300) {
        text += "w";
    }
    dropdown.setItems({leaf(text, 1)});
    EXPECT_DOUBLE_EQ(dropdown.calculateOptimalSize().width(), metrics.horizontalAdvance(text) + 44.0);
    // Doubling the text gives at least 600 + 44, which the effective size cuts to 400.
    dropdown.setItems({leaf(text + text, 1)});
    EXPECT_EQ(dropdown.getEffectiveOptimalSize(), QSizeF(400, 32));
    auto* withIcon = new KXDropdownItem("a", 1, halfIcon());
    dropdown.setItems({withIcon});
    // An icon adds 24 to the width. For a text as short as "a" the sum stays below 100 in an
    // ordinary font, so the raw calculateOptimalSize is compared here, without the lower limit.
    EXPECT_DOUBLE_EQ(dropdown.calculateOptimalSize().width(), metrics.horizontalAdvance("a") + 44.0 + 24.0);
}

TEST(KXDropdown, TruncateModeWidthIsTheWidestRowCapped) {
    const QFontMetrics metrics(KXStyle::defaultStyle()->fonts[7]);
    KXDropdown dropdown;
    dropdown.setFrame(QRectF(0, 0, 250, 32));
    EXPECT_EQ(dropdown.calculateTruncateModeWidth(), 250); // no items: the field's width
    QString wide = "W";
    // Makes the row at least 620 wide including its padding of 28, so the cap of 600 set below
    // must take effect.
    while (metrics.horizontalAdvance(wide) + 28 < 620) {
        wide += "W";
    }
    // The widest row sits two levels down and is a branch with an icon: advance + 76.
    auto* deep = new KXDropdownItem("x", 1, halfIcon());
    deep->children = {leaf("y", 2)};
    dropdown.setItems({leaf("short", 0), branch("G", {branch("H", {leaf(wide, 3), deep})})});
    dropdown.setPopupMaxWidth(600);
    EXPECT_EQ(dropdown.calculateTruncateModeWidth(), 600);
    auto* shallow = new KXDropdownItem("x", 1, halfIcon());
    shallow->children = {leaf("y", 2)};
    dropdown.setItems({leaf("short", 0), branch("G", {shallow})});
    // A plain row needs its text plus 28, a branch 24 more, and an icon another 24, hence 28, 52
    // and 76. The nested "x" counts although it is not a top-level row.
    const double expected = std::max({metrics.horizontalAdvance("short") + 28.0, metrics.horizontalAdvance("G") + 52.0,
                                      metrics.horizontalAdvance("x") + 76.0});
    EXPECT_DOUBLE_EQ(dropdown.calculateTruncateModeWidth(), expected);

    // The width was 600 before this call, so reading 500 shows that a value of zero brings back
    // the default and does not keep the last setting.
    dropdown.setPopupMaxWidth(0);
    EXPECT_EQ(dropdown.popupMaxWidth(), 500);
    dropdown.setPopupMaxHeight(-3);
    EXPECT_EQ(dropdown.popupMaxHeight(), 300);
    dropdown.setPopupMaxHeight(qQNaN());
    EXPECT_EQ(dropdown.popupMaxHeight(), 300);
}

// Samples the middle row of the field at x 5 (field only), x 12 (transparent half of the icon) and
// x 22 (red half), first enabled and then disabled.
TEST(KXDropdown, DisabledFieldIsGreyAndItsIconKeepsTransparency) {
    KXDropdown dropdown;
    dropdown.setFrame(QRectF(0, 0, 200, 32));
    dropdown.setItems({new KXDropdownItem("Icon", 1, halfIcon())});
    QImage image = renderView(&dropdown);
    EXPECT_EQ(QColor(image.pixel(5, 16)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(22, 16)), QColor(Qt::red)); // icon at x 10, its opaque half from 18

    dropdown.setEnabled(false);
    image = renderView(&dropdown);
    EXPECT_EQ(QColor(image.pixel(5, 16)), QColor(0xdc, 0xdc, 0xdc));
    EXPECT_EQ(QColor(image.pixel(12, 16)), QColor(0xdc, 0xdc, 0xdc)); // transparent half shows the field
    const QColor grey = image.pixel(22, 16);
    EXPECT_EQ(grey.red(), grey.green());
    // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so pure red becomes 2805 / 32 = 87 in
    // whole numbers.
    EXPECT_EQ(grey.red(), qGray(qRgb(255, 0, 0)));
    // The text is grey, never black.
    EXPECT_GE(darkestRed(image.copy(34, 0, 100, 32)), 0xab);
}

TEST(KXDropdown, LongTextIsClippedBeforeTheChevron) {
    const QFontMetrics metrics(KXStyle::defaultStyle()->fonts[7]);
    QString text = "W";
    while (metrics.horizontalAdvance(text) < 500) {
        text += "W";
    }
    KXDropdown dropdown;
    dropdown.setItems({leaf(text, 1)});
    // A text of at least 500 pushes the optimal width to its limit of 400, and the pixel positions
    // checked below depend on exactly that width.
    dropdown.setFrame(QRectF(QPointF(0, 0), dropdown.getEffectiveOptimalSize()));
    ASSERT_EQ(dropdown.width(), 400);
    const QImage image = renderView(&dropdown);
    // The text ends at x 365 (400 - 1 - 10 - 16 - 8); the gap up to the chevron at 373 stays white.
    EXPECT_LT(darkestRed(image.copy(300, 4, 60, 24)), 100);
    // Covers columns 367 to 372 only. Rows 4 to 27 leave out the top and bottom edges of the
    // field, whose border would otherwise count as ink.
    EXPECT_EQ(darkestRed(image.copy(367, 4, 6, 24)), 255);
}
