/*
 * Implements the tree nodes and their recursive deletion: each destructor hands its children to
 * deleteDropdownItemTree(), which in turn runs their destructors.
 */
#include "KXDropdownItem.h"

#include <utility>

KXDropdownItem::KXDropdownItem(const QString& text, const QVariant& data, const QIcon& icon)
    : payload(new Payload{text, icon, data}) {}

KXDropdownItem::KXDropdownItem() = default;

KXDropdownItem::~KXDropdownItem() {
    delete payload;
    payload = nullptr;
    // Detaches the list first, so the node no longer refers to children that are being deleted.
    const QList<KXDropdownItem*> owned = std::exchange(children, {});
    deleteDropdownItemTree(owned);
}

const QString& KXDropdownItem::text() const {
    // The accessors return references, so their fallback values must outlive the call.
    static const QString empty;
    return payload ? payload->text : empty;
}

const QIcon& KXDropdownItem::icon() const {
    static const QIcon none;
    return payload ? payload->icon : none;
}

const QVariant& KXDropdownItem::variant() const {
    static const QVariant invalid;
    return payload ? payload->data : invalid;
}

void deleteDropdownItemTree(const QList<KXDropdownItem*>& items) {
    for (KXDropdownItem* item : items)
        delete item; // null entries are skipped by delete itself
}
