/*
 * Decides from a row's item whether it is a separator.
 */
#include "DisplayItem.h"

#include "KXDropdownItem.h"

bool DisplayItem::isSeparator() const {
    return item && item->type == KXDropdownItem::Separator;
}
