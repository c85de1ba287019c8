#pragma once

#include <Qt>

// Alignment values shared by several views. They are the toolkit's own numbers, not Qt's.
namespace KX {

// Cross-axis placement of an item in a stack; 0 fills the cross extent.
enum Alignment {
    AlignFill = 0,
    AlignLeft = 1,
    AlignHCenter = 2,
    AlignRight = 4,
    AlignTop = 8,
    AlignVCenter = 16,
    AlignBottom = 32,
};

// Horizontal placement of a label's or button's text; text is always centred vertically.
enum ContentHorizontalAlignment {
    Left = 0,
    Center = 1,
    Right = 2,
};

// Qt's flags for a content alignment, always vertically centred; a value outside 0-2 adds no horizontal flag.
inline Qt::Alignment textAlignmentFlags(int alignment) {
    switch (alignment) {
    case Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignVCenter;
    }
}

} // namespace KX
