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
    // Noted when the row is built, so that a row never has to reach into a tree that may already be gone.
    bool separator = false;

    bool isSeparator() const { return separator; }
};
