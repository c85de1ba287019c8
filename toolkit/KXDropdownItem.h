#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// One node of a drop-down tree: a text, an optional icon and the data a selection hands back. An item
// owns its payload and its children; deleting an item deletes its whole subtree. Code that builds trees
// sets `type` and appends to `children` directly.
class KXDropdownItem {
public:
    struct Payload {
        QString text;
        QIcon icon;
        QVariant data;
    };

    enum Type { Item = 0, Separator = 1 };

    KXDropdownItem(const QString& text, const QVariant& data, const QIcon& icon);
    // An item without payload: a separator once its type is set to 1.
    KXDropdownItem();
    ~KXDropdownItem();

    // Owning pointers: a copy would free the same subtree twice.
    KXDropdownItem(const KXDropdownItem&) = delete;
    KXDropdownItem& operator=(const KXDropdownItem&) = delete;

    const QString& text() const;
    const QIcon& icon() const;
    const QVariant& variant() const;

    Payload* payload = nullptr;
    qint32 type = Item;
    QList<KXDropdownItem*> children;
    void* reservedPointer = nullptr;
    bool enabled = true;
    qint32 reservedValue = 0;
};

// Deletes every item of the list with its subtree. The list itself is left as it was: the caller empties it.
void deleteDropdownItemTree(const QList<KXDropdownItem*>& items);
