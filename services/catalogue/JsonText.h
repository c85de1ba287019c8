#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Text as Qt's JSON writer puts it between a string's quotes, so that database.json can be laid out entry by entry in
// exactly the form QJsonDocument::toJson gives it whole: UTF-8, with the quote, the backslash and the control
// characters escaped (the five with a letter of their own in two bytes, the others as \u00XX), and a surrogate that
// is not half of a pair as a \uXXXX escape.
namespace JsonText {

// The escape Qt writes for a character it escapes, in `to` (six bytes of room); its length.
inline int escape(char16_t u, char* to) {
    char letter = 0;
    switch (u) {
    case u'"':
        letter = '"';
        break;
    case u'\\':
        letter = '\\';
        break;
    case u'\b':
        letter = 'b';
        break;
    case u'\f':
        letter = 'f';
        break;
    case u'\n':
        letter = 'n';
        break;
    case u'\r':
        letter = 'r';
        break;
    case u'\t':
        letter = 't';
        break;
    default:
        break;
    }
    to[0] = '\\';
    if (letter) {
        to[1] = letter;
        return 2;
    }
    static const char hex[] = "0123456789abcdef";
    to[1] = 'u';
    for (int i = 0; i < 4; ++i)
        to[2 + i] = hex[(u >> (12 - 4 * i)) & 0xF];
    return 6;
}

// Walks the text as the writer does: put(codePoint, utf8Bytes) for a character written as it is, escaped(u) for one
// that is escaped.
template <typename Put, typename Escaped>
void walk(const QString& text, Put&& put, Escaped&& escaped) {
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i].unicode();
        if (u >= 0x20 && u < 0x80 && u != u'"' && u != u'\\') {
            put(char32_t(u), 1);
        } else if (u < 0x80) {
            escaped(u);
        } else if (u < 0x800) {
            put(char32_t(u), 2);
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(units[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(u, units[i + 1].unicode()), 4);
            ++i;
        } else if (QChar::isSurrogate(u)) {
            escaped(u);
        } else {
            put(char32_t(u), 3);
        }
    }
}

// The bytes of the text in its escaped form.
inline qint64 escapedSize(const QString& text) {
    qint64 size = 0;
    char scratch[6];
    walk(
        text, [&size](char32_t, int n) { size += n; }, [&](char16_t u) { size += escape(u, scratch); });
    return size;
}

// Appends the text in its escaped form.
inline void appendEscaped(QByteArray& out, const QString& text) {
    const qsizetype start = out.size();
    out.resize(start + escapedSize(text));
    char* to = out.data() + start;
    walk(
        text,
        [&to](char32_t c, int n) {
            if (n == 1) {
                *to++ = char(c);
                return;
            }
            static constexpr uchar lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (int i = n - 1; i > 0; --i) {
                to[i] = char(0x80 | (c & 0x3F));
                c >>= 6;
            }
            to[0] = char(lead[n] | c);
            to += n;
        },
        [&to](char16_t u) { to += escape(u, to); });
}

} // namespace JsonText
