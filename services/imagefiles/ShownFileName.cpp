#include "ShownFileName.h"

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

} // namespace

QString ShownFileName::of(const QString& name) {
    QString shown = name;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (isLineBreak(u))
            c = QChar(lineBreakMark);
        else if (c.category() == QChar::Other_Control)
            c = QChar(controlMark);
    }
    return shown;
}
