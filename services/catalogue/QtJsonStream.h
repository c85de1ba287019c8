#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <vector>

// JSON text as rapidjson's reader must see it to come to the verdict Qt's parser (QJsonDocument::fromJson) comes to,
// and to hand on the values Qt reads. rapidjson keeps to the standard; Qt's parser departs from it in places, and
// what differs is bridged here as the text streams by, without a copy of it:
//  - a UTF-8 byte-order mark before the text is passed over;
//  - Qt takes control characters (NUL too) as they stand in a string: rapidjson is given them escaped;
//  - Qt takes an escape of any other character than the standard ones for that character (of a byte of 0x80 or
//    more, for the character of that number), and an escaped surrogate without its partner for itself: rapidjson is
//    given the character, or for a lone surrogate its three bytes, which text() reads back;
//  - the UTF-8 of strings is checked as Qt checks it;
//  - numbers are scanned as Qt scans them ("5.", ".5" and "-.5e3" are numbers to it) and refused where it refuses
//    them: past the range of a double, and a number that is not zero but comes to zero. rapidjson is given Qt's
//    value in its shortest form (its reader hands numbers on as text);
//  - wherever Qt refuses the text, rapidjson is given a byte it refuses in every place (a control character).
// The nesting Qt allows (maxDepth) is for the reader's handler to count.
//
// A string longer than maxStringBytes reaches rapidjson cut short at that length (it is checked to its end all the
// same), so that no value costs more memory than that: such a string is no value its reader takes.
//
// It is rapidjson's input stream (Peek, Take, Tell); the positions it tells are those of the text as it is.
class QtJsonStream {
public:
    using Ch = char;

    // How deep Qt's parser lets objects and lists stand inside each other, the outermost one included.
    static constexpr int maxDepth = 1024;

    QtJsonStream(const char* data, qsizetype size, qsizetype maxStringBytes);
    QtJsonStream(const QtJsonStream&) = delete;
    QtJsonStream& operator=(const QtJsonStream&) = delete;

    Ch Peek() { return at != end ? *at : next(); }
    Ch Take() {
        const Ch c = Peek();
        if (at != end)
            ++at;
        return c;
    }
    // The position in the text as it is: exact wherever the text reaches rapidjson unchanged, and for a part given
    // in another form, its start until it has been taken, then its end.
    std::size_t Tell() const {
        if (!changed)
            return std::size_t(pieceStart + (at - piece));
        return std::size_t(at == end ? pieceEnd : pieceStart);
    }
    // Never written to; rapidjson asks for these of every stream.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

    // rapidjson's reader takes a byte at a time; the runs where that is all it does go faster here:
    // Passes over blanks.
    void skipBlanks() {
        for (;;) {
            while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
                ++at;
            if (at != end || next() == '\0')
                return;
        }
    }
    // Copies the bytes of a string up to its next quote, backslash or control character into the reader's stack
    // (what rapidjson does byte by byte with them). A byte of 0x80 or more is the string's own: its UTF-8 was
    // checked, and it reaches the reader as it is.
    template <typename Stack>
    void copyPlainBytes(Stack& to) {
        for (;;) {
            const char* const stop = plainEnd(at, end);
            if (stop != at) {
                std::memcpy(to.Push(unsigned(stop - at)), at, std::size_t(stop - at));
                at = stop;
            }
            if (at != end || next() == '\0')
                return;
        }
    }

    // A string as rapidjson hands it on (UTF-8, with lone surrogates in their three bytes), as Qt reads the string
    // as a value: Qt's value of a string written without an escape leaves out a byte-order mark it begins with
    // (QString::fromUtf8 does), and keeps it otherwise. As a key Qt takes a string as it is, mark and all.
    // ended: where the string ended in the text (Tell() once rapidjson has handed it on).
    QString value(const char* bytes, std::size_t length, std::size_t ended) const;
    // The string as it is.
    static QString text(const char* bytes, std::size_t length);

private:
    // Moves on to the next part of the text; its first byte, or NUL at the end.
    Ch next();
    // Gives the text from `from` on, for as long as it reaches rapidjson as it is, or what stands for the next bit of
    // it; false when nothing was given.
    bool part();
    // Goes over the rest of a string that is too long to be given whole; false when the text ends inside it.
    bool cutStringPart();
    void giveAsItIs(qsizetype from, qsizetype to);
    void giveChanged(qsizetype from, qsizetype to, const char* bytes, int length);
    void giveRefusal(qsizetype from);
    void giveNumber(qsizetype from, qsizetype to, bool integral);
    // Where a number that begins at `from` ends, as Qt's parser scans it; integral: Qt tries it as an integer.
    qsizetype numberEnd(qsizetype from, bool* integral) const;
    bool plainInteger(qsizetype from, qsizetype to) const;
    // Where the bytes of 0x80 or more from `from` on end, and whether they are UTF-8 to Qt.
    qsizetype highBytesEnd(qsizetype from, bool* valid) const;
    // Where the bytes of a string from `from` on stop being plain ASCII (no quote, backslash or control character).
    qsizetype plainBytesEnd(qsizetype from, qsizetype limit) const;
    // A string begins at `from` (its opening quote): notes where it ends if Qt's value of it leaves a mark out.
    void noteMark(qsizetype from);
    // Where the bytes from `from` on first hold a quote, a backslash or a control character.
    static const char* plainEnd(const char* from, const char* stop);

    const char* const data;
    const qsizetype size;
    const qsizetype maxStringBytes;
    qsizetype pos = 0; // the next byte of the text not yet given

    bool inString = false;
    bool cutting = false;      // in a string past maxStringBytes: checked, not given
    qsizetype stringBytes = 0; // given of the string so far

    // What rapidjson reads now: the bytes from piece to end, standing for the text from pieceStart to pieceEnd.
    const char* piece = nullptr;
    const char* at = nullptr;
    const char* end = nullptr;
    qsizetype pieceStart = 0;
    qsizetype pieceEnd = 0;
    bool changed = false;
    char replacement[32] = {};

    // Where the strings end that begin with a byte-order mark and hold no escape, in order.
    std::vector<qsizetype> unescapedWithMark;
};

// The reader's ways of going faster over a stream of its own, given this one (rapidjson offers the same for its
// string streams): blanks are passed over, and a string's plain bytes copied, a run at a time.
namespace rapidjson {
template <typename InputStream>
void SkipWhitespace(InputStream& is);
template <>
inline void SkipWhitespace(QtJsonStream& is) {
    is.skipBlanks();
}
} // namespace rapidjson
