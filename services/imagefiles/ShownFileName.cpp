#include "ShownFileName.h"

#include <algorithm>

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// The mark c is shown as; c itself when it is shown as it is.
QChar shownAs(QChar c) {
    if (isLineBreak(c.unicode()))
        return QChar(ShownFileName::lineBreakMark);
    if (c.category() == QChar::Other_Control)
        return QChar(ShownFileName::controlMark);
    return c;
}

} // namespace

QString ShownFileName::of(const QString& name) {
    // Asked for every cell of every paint: the name is read, not copied, unless something in it is marked.
    const auto marked = std::find_if(name.cbegin(), name.cend(), [](QChar c) { return shownAs(c) != c; });
    if (marked == name.cend())
        return name;
    QString shown = name;
    for (qsizetype i = marked - name.cbegin(); i < shown.size(); ++i)
        shown[i] = shownAs(shown.at(i));
    return shown;
}
