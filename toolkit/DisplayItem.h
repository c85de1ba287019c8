#pragma once

#include <QIcon>
#include <QString>

class KXDropdownItem;

// One row of a drop-down popup level.
struct DisplayItem {
    enum Type { Leaf = 0, Branch = 1, Back = 2, Header = 3 };

    KXDropdownItem* item = nullptr; // null for the back row
    int type = Leaf;                // separators are leaf rows whose item is of type 1
    QString text;
    QIcon icon;
    bool enabled = true;

    bool isSeparator() const;
};
