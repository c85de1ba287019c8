#include "QtJsonStream.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QStringDecoder>
#include <QUtf8StringView>

#include <algorithm>
#include <cstring>

namespace {

// How much of the text is looked over at once before rapidjson reads it: far more than a value, and little enough
// to still be in the cache when rapidjson reads it.
constexpr qsizetype kPartBytes = 64 * 1024;

// What rapidjson refuses wherever it stands: a control character is no token, and may not stand in a string.
constexpr char kRefused = '\x01';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A byte that rapidjson may read as more of the number it stands after.
bool goesOnWithNumber(char c) {
    return isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape that begins at `from` (the backslash), or -1.
int escapedUnit(const char* data, qsizetype size, qsizetype from) {
    if (size - from < 6 || data[from + 1] != 'u')
        return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexValue(data[from + i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The escape of a character below 0x100 as rapidjson reads it: \u00XX; its length.
int escapedByte(uchar byte, char* to) {
    static const char hex[] = "0123456789abcdef";
    std::memcpy(to, "\\u00", 4);
    to[4] = hex[byte >> 4];
    to[5] = hex[byte & 0xF];
    return 6;
}

// A surrogate in the three bytes UTF-8 would give it (which no valid UTF-8 holds, so text() knows it again).
int surrogateBytes(int unit, char* to) {
    to[0] = char(0xE0 | (unit >> 12));
    to[1] = char(0x80 | ((unit >> 6) & 0x3F));
    to[2] = char(0x80 | (unit & 0x3F));
    return 3;
}

// A byte-order mark, three bytes from `at` on.
bool isMark(const char* at) {
    return uchar(at[0]) == 0xEF && uchar(at[1]) == 0xBB && uchar(at[2]) == 0xBF;
}

// UTF-8 to text, a byte-order mark it begins with kept (QString::fromUtf8 would leave it out).
QString keepingMark(const char* bytes, qsizetype length) {
    if (length < 3 || !isMark(bytes))
        return QString::fromUtf8(bytes, length);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, length));
}

bool isSurrogateLead(const char* at) {
    return uchar(at[0]) == 0xED && uchar(at[1]) >= 0xA0 && uchar(at[1]) <= 0xBF;
}

} // namespace

QtJsonStream::QtJsonStream(const char* data, qsizetype size, qsizetype maxStringBytes)
    : data(data)
    , size(size)
    , maxStringBytes(maxStringBytes) {
    // Qt's parser passes over one byte-order mark at the very start.
    if (size >= 3 && uchar(data[0]) == 0xEF && uchar(data[1]) == 0xBB && uchar(data[2]) == 0xBF)
        pos = 3;
}

QtJsonStream::Ch QtJsonStream::next() {
    for (;;) {
        if (pos >= size) {
            piece = at = end = nullptr;
            pieceStart = pieceEnd = size;
            changed = false;
            return '\0';
        }
        const bool given = cutting ? cutStringPart() : part();
        if (given && at != end)
            return *at;
    }
}

void QtJsonStream::giveAsItIs(qsizetype from, qsizetype to) {
    piece = at = data + from;
    end = data + to;
    pieceStart = from;
    pieceEnd = to;
    changed = false;
    pos = to;
}

void QtJsonStream::giveChanged(qsizetype from, qsizetype to, const char* bytes, int length) {
    if (bytes != replacement)
        std::memcpy(replacement, bytes, std::size_t(length));
    piece = at = replacement;
    end = replacement + length;
    pieceStart = from;
    pieceEnd = to;
    changed = true;
    pos = to;
}

void QtJsonStream::giveRefusal(qsizetype from) {
    // Nothing after it matters: rapidjson stops there.
    giveChanged(from, size, &kRefused, 1);
}

qsizetype QtJsonStream::numberEnd(qsizetype from, bool* integral) const {
    // As Qt's parser scans a number: a minus, a zero or any digits, a point and any digits, an exponent.
    qsizetype p = from;
    if (p < size && data[p] == '-')
        ++p;
    if (p < size && data[p] == '0') {
        ++p;
    } else {
        while (p < size && isDigit(data[p]))
            ++p;
    }
    // Qt tries a number as an integer first when its fraction is zeros alone and it has no exponent.
    bool asInteger = true;
    if (p < size && data[p] == '.') {
        ++p;
        while (p < size && isDigit(data[p])) {
            asInteger = asInteger && data[p] == '0';
            ++p;
        }
    }
    if (p < size && (data[p] == 'e' || data[p] == 'E')) {
        asInteger = false;
        ++p;
        if (p < size && (data[p] == '-' || data[p] == '+'))
            ++p;
        while (p < size && isDigit(data[p]))
            ++p;
    }
    *integral = asInteger;
    return p;
}

bool QtJsonStream::plainInteger(qsizetype from, qsizetype to) const {
    // Digits alone, as few as any 64-bit integer has: what both parsers read alike, to the same value.
    const qsizetype digitsFrom = data[from] == '-' ? from + 1 : from;
    const qsizetype digits = to - digitsFrom;
    if (digits < 1 || digits > 18)
        return false;
    for (qsizetype p = digitsFrom; p < to; ++p)
        if (!isDigit(data[p]))
            return false;
    return true;
}

qsizetype QtJsonStream::highBytesEnd(qsizetype from, bool* valid) const {
    qsizetype p = from;
    while (p < size && uchar(data[p]) >= 0x80)
        ++p;
    // A character's bytes are all 0x80 or more, so these are whole characters if Qt takes them; the check is Qt's.
    *valid = QUtf8StringView(data + from, p - from).isValidUtf8();
    return p;
}

void QtJsonStream::giveNumber(qsizetype from, qsizetype to, bool integral) {
    // Qt's value, in the shortest form that reads back as it.
    const QByteArray number = QByteArray::fromRawData(data + from, to - from);
    bool ok = false;
    QByteArray value;
    if (integral) {
        const qlonglong n = number.toLongLong(&ok);
        if (ok)
            value = QByteArray::number(n);
    }
    if (!ok) {
        const double d = number.toDouble(&ok);
        if (ok)
            value = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (ok)
        giveChanged(from, to, value.constData(), int(value.size()));
    else
        giveRefusal(from);
}

bool QtJsonStream::part() {
    // Runs on over the text for as long as it reaches rapidjson as it is; what must reach it in another form ends
    // the part before it, and is the next part given.
    const qsizetype from = pos;
    const qsizetype limit = std::min(size, from + kPartBytes);
    qsizetype p = from;
    char bytes[8];
    while (p < limit) {
        const uchar c = uchar(data[p]);
        if (!inString) {
            if (c == '"') {
                inString = true;
                stringBytes = 0;
                if (size - p > 3 && isMark(data + p + 1))
                    noteMark(p);
                ++p;
            } else if (c == '-' || c == '.' || isDigit(char(c))) {
                bool integral = false;
                const qsizetype q = numberEnd(p, &integral);
                // What follows a number in Qt's scan may go on with it in rapidjson's ("1." then ".5" would read as
                // 10.5): Qt refuses it, for no token begins with it.
                const bool goesOn = q < size && goesOnWithNumber(data[q]);
                if (!goesOn && plainInteger(p, q)) {
                    p = q;
                    continue;
                }
                if (p > from)
                    break;
                if (goesOn)
                    giveRefusal(p);
                else
                    giveNumber(p, q, integral);
                return true;
            } else if (c == '\0') {
                if (p > from)
                    break;
                giveRefusal(p);
                return true;
            } else {
                ++p;
            }
            continue;
        }

        // In a string: what is given as it is (a run of plain bytes, an escape, a character's bytes), or what is
        // given in its place (`length` bytes standing for `span` bytes of the text).
        qsizetype asItIs = 0;
        int length = 0;
        qsizetype span = 0;
        if (c == '"') {
            inString = false;
            ++p;
            continue;
        }
        if (c >= 0x20 && c < 0x80 && c != '\\') {
            asItIs = plainBytesEnd(p, limit) - p;
        } else if (c == '\\') {
            if (p + 1 >= size) {
                ++p; // the text ends after it: rapidjson refuses that as Qt does
                continue;
            }
            const char escaped = data[p + 1];
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                asItIs = 2;
                break;
            case 'u': {
                const int unit = escapedUnit(data, size, p);
                int partner = -1;
                if (unit < 0) {
                    if (p > from)
                        goto give;
                    giveRefusal(p);
                    return true;
                }
                if (!QChar::isSurrogate(char16_t(unit)))
                    asItIs = 6;
                else if (QChar::isHighSurrogate(char16_t(unit)) && (partner = escapedUnit(data, size, p + 6)) >= 0 &&
                         QChar::isLowSurrogate(char16_t(partner)))
                    asItIs = 12;
                else {
                    // Qt keeps a surrogate without its partner, which rapidjson refuses.
                    length = surrogateBytes(unit, bytes);
                    span = 6;
                }
                break;
            }
            default:
                // Qt takes the byte after the backslash for the character of that number.
                if (uchar(escaped) >= 0x20 && uchar(escaped) < 0x80) {
                    bytes[0] = escaped;
                    length = 1;
                } else {
                    length = escapedByte(uchar(escaped), bytes);
                }
                span = 2;
                break;
            }
        } else if (c < 0x20) {
            length = escapedByte(c, bytes);
            span = 1;
        } else {
            bool valid = false;
            asItIs = highBytesEnd(p, &valid) - p;
            if (!valid) {
                if (p > from)
                    break;
                giveRefusal(p);
                return true;
            }
        }

        const qsizetype given = asItIs > 0 ? asItIs : length;
        if (stringBytes + given > maxStringBytes) {
            if (p > from)
                break;
            cutting = true;
            return cutStringPart();
        }
        if (asItIs > 0) {
            stringBytes += asItIs;
            p += asItIs;
            continue;
        }
        if (p > from)
            break;
        stringBytes += length;
        giveChanged(p, p + span, bytes, length);
        return true;
    }
give:
    giveAsItIs(from, p);
    return true;
}

namespace {

constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighs = 0x8080808080808080ULL;

// Whether a byte of the word equals `byte`, and whether one is below 0x20.
quint64 holds(quint64 word, uchar byte) {
    const quint64 x = word ^ (kOnes * byte);
    return (x - kOnes) & ~x & kHighs;
}
quint64 holdsControl(quint64 word) {
    return (word - kOnes * 0x20) & ~word & kHighs;
}

} // namespace

const char* QtJsonStream::plainEnd(const char* from, const char* stop) {
    // Eight bytes at a time while none of them ends the run.
    const char* p = from;
    while (stop - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (holds(word, '"') | holds(word, '\\') | holdsControl(word))
            break;
        p += 8;
    }
    while (p < stop && *p != '"' && *p != '\\' && uchar(*p) >= 0x20)
        ++p;
    return p;
}

qsizetype QtJsonStream::plainBytesEnd(qsizetype from, qsizetype limit) const {
    // Eight bytes at a time while none of them is a quote, a backslash, a control character or a byte of 0x80 or
    // more: most of a catalogue's strings.
    qsizetype p = from;
    while (limit - p >= 8) {
        quint64 word;
        std::memcpy(&word, data + p, 8);
        if ((word & kHighs) | holds(word, '"') | holds(word, '\\') | holdsControl(word))
            break;
        p += 8;
    }
    while (p < limit) {
        const uchar c = uchar(data[p]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            break;
        ++p;
    }
    return p;
}

bool QtJsonStream::cutStringPart() {
    // The rest of a string too long to be given: checked as Qt checks it, and only its closing quote given.
    qsizetype p = pos;
    while (p < size) {
        const uchar c = uchar(data[p]);
        if (c == '"') {
            inString = false;
            cutting = false;
            giveChanged(pos, p + 1, "\"", 1);
            return true;
        }
        if (c == '\\') {
            if (p + 1 < size && data[p + 1] == 'u') {
                if (escapedUnit(data, size, p) < 0) {
                    giveRefusal(p);
                    return true;
                }
                p += 6;
            } else {
                p += 2; // Qt takes any other byte after a backslash
            }
        } else if (c >= 0x80) {
            bool valid = false;
            const qsizetype q = highBytesEnd(p, &valid);
            if (!valid) {
                giveRefusal(p);
                return true;
            }
            p = q;
        } else {
            ++p;
        }
    }
    // The text ends inside the string: rapidjson finds no closing quote, and Qt none either.
    pos = size;
    return false;
}

void QtJsonStream::noteMark(qsizetype from) {
    // Rare enough to look ahead for: the string's end, unless an escape comes first.
    for (qsizetype p = from + 1; p < size; ++p) {
        if (data[p] == '\\')
            return;
        if (data[p] == '"') {
            unescapedWithMark.push_back(p + 1);
            return;
        }
    }
}

QString QtJsonStream::value(const char* bytes, std::size_t length, std::size_t ended) const {
    if (length >= 3 && isMark(bytes) &&
        std::binary_search(unescapedWithMark.cbegin(), unescapedWithMark.cend(), qsizetype(ended)))
        return QString::fromUtf8(bytes, qsizetype(length));
    return text(bytes, length);
}

QString QtJsonStream::text(const char* bytes, std::size_t length) {
    // A lone surrogate is the only thing that gives these bytes.
    const char* const stop = bytes + length;
    const char* lone = bytes;
    while ((lone = static_cast<const char*>(std::memchr(lone, 0xED, std::size_t(stop - lone)))) != nullptr &&
           !(stop - lone >= 3 && isSurrogateLead(lone)))
        ++lone;
    if (lone == nullptr)
        return keepingMark(bytes, qsizetype(length));
    QString text;
    text.reserve(qsizetype(length));
    const char* from = bytes;
    for (const char* p = lone; p + 3 <= stop;) {
        if (isSurrogateLead(p)) {
            text.append(keepingMark(from, p - from));
            text.append(QChar(char16_t(0xD000 | ((uchar(p[1]) & 0x3F) << 6) | (uchar(p[2]) & 0x3F))));
            p += 3;
            from = p;
        } else {
            ++p;
        }
    }
    text.append(keepingMark(from, stop - from));
    return text;
}
