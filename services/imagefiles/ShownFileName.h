#pragma once

#include <QString>

// A file's name as the screens and messages show it: on one line, and with nothing the reader cannot see. Names come
// from the file system, which allows any byte but '/' and NUL: a line break in a name would push the rest of it onto
// a second line that the cell cuts off, and other control characters draw as nothing at all.
class ShownFileName {
public:
    ShownFileName() = delete;

    // The mark a line break (LF, CR, VT, FF, NEL, the Unicode line and paragraph separators) is shown as: a return
    // arrow, which the interface's font and its fallbacks draw.
    static constexpr char16_t lineBreakMark = u'\u21B5';
    // The mark every other control character (tab, bell, escape, DEL, the C1 controls) is shown as.
    static constexpr char16_t controlMark = u'\uFFFD';

    // The name with each line break and control character replaced by its mark; everything else unchanged.
    static QString of(const QString& name);
};
