/*
 * Tests the node of a drop-down tree: the text, data and icon it carries, what a node without a
 * payload reads as, and that deletion reaches the whole tree. Ownership is checked by counting:
 * leaf() puts one Tracked value into each node, and the live count must return to the number noted
 * before the tree was built.
 */
#include "KXDropdownItem.h"

#include <QMetaType>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// A payload type that counts its live instances, so a leak or a double free of a tree shows.
struct Tracked {
    static inline int live = 0;
    int value = 0;
    Tracked() { ++live; }
    explicit Tracked(int v)
        : value(v) {
        ++live;
    }
    // Copies have to count too: fromValue() copies the temporary into the variant, so a leaf goes
    // up by two and down by one, one net.
    Tracked(const Tracked& o)
        : value(o.value) {
        ++live;
    }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return value == o.value; }
};

KXDropdownItem* leaf(int value) {
    return new KXDropdownItem(QStringLiteral("item %1").arg(value), QVariant::fromValue(Tracked(value)), QIcon());
}

} // namespace

Q_DECLARE_METATYPE(Tracked)

TEST(KXDropdownItem, ConstructorCopiesTextDataAndIcon) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    KXDropdownItem item(QStringLiteral("sRGB"), QVariant(7), QIcon(pixmap));
    EXPECT_EQ(item.text(), QStringLiteral("sRGB"));
    EXPECT_EQ(item.variant(), QVariant(7));
    EXPECT_FALSE(item.icon().isNull());
    EXPECT_EQ(item.type, 0);
    EXPECT_TRUE(item.enabled);
    EXPECT_TRUE(item.children.isEmpty());
    EXPECT_EQ(item.reservedPointer, nullptr);
    EXPECT_EQ(item.reservedValue, 0);
}

TEST(KXDropdownItem, SeparatorWithoutPayloadReadsEmptyValues) {
    KXDropdownItem separator;
    separator.type = 1;
    EXPECT_EQ(separator.payload, nullptr);
    EXPECT_TRUE(separator.text().isEmpty());
    EXPECT_TRUE(separator.icon().isNull());
    EXPECT_FALSE(separator.variant().isValid());
    EXPECT_TRUE(separator.enabled);
    // The shared empty values are the same objects on every call.
    EXPECT_EQ(&separator.text(), &KXDropdownItem().text());
}

TEST(KXDropdownItem, DeletingATreeFreesEveryNodeOnce) {
    const int before = Tracked::live;
    {
        QList<KXDropdownItem*> top;
        KXDropdownItem* group = leaf(1);
        KXDropdownItem* subgroup = leaf(2);
        subgroup->children = {leaf(3), leaf(4)};
        // Null entries, here and in the top list, must be skipped.
        group->children = {subgroup, nullptr, leaf(5)};
        auto* separator = new KXDropdownItem;
        separator->type = 1;
        top = {group, separator, nullptr, leaf(6)};
        // Six leaves on three depths; the separator has no payload and adds nothing.
        EXPECT_EQ(Tracked::live, before + 6);
        deleteDropdownItemTree(top);
        // The list keeps its four entries, which now dangle, so only its size may be read.
        EXPECT_EQ(top.size(), 4) << "the caller empties the list";
    }
    EXPECT_EQ(Tracked::live, before);
}

TEST(KXDropdownItem, DeletingAGroupDeletesItsChildren) {
    const int before = Tracked::live;
    KXDropdownItem* group = leaf(1);
    group->children.append(leaf(2));
    // A chain of three nodes, so the destructor has to go deeper than the direct children.
    group->children.first()->children.append(leaf(3));
    delete group;
    EXPECT_EQ(Tracked::live, before);
}
