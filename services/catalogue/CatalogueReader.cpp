#include "CatalogueReader.h"

#include "QtJsonStream.h"

#include <QThread>

#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

// rapidjson 1.1.0 adds to a null pointer when its reader's stack first grows (stackTop_ + n > stackEnd_ while both are
// null), which is undefined and which clang's sanitizer reports (Tencent/rapidjson#1724). Its later versions compare
// the room left instead; so do these, for the two kinds of things this reader's stack holds. They come before anything
// that pushes onto the stack is made.
namespace rapidjson::internal {
template <>
template <>
inline void Stack<CrtAllocator>::Reserve<char>(size_t count) {
    if (RAPIDJSON_UNLIKELY(static_cast<std::ptrdiff_t>(sizeof(char) * count) > stackEnd_ - stackTop_))
        Expand<char>(count);
}
template <>
template <>
inline void Stack<CrtAllocator>::Reserve<SizeType>(size_t count) {
    if (RAPIDJSON_UNLIKELY(static_cast<std::ptrdiff_t>(sizeof(SizeType) * count) > stackEnd_ - stackTop_))
        Expand<SizeType>(count);
}
} // namespace rapidjson::internal

// rapidjson copies a string's plain bytes one at a time unless its reader is told how to take them a run at a time
// from a stream, as it is for its own string streams.
namespace rapidjson {
using CatalogueJsonReader = GenericReader<UTF8<>, UTF8<>, CrtAllocator>;
template <>
template <>
inline void CatalogueJsonReader::ScanCopyUnescapedString(QtJsonStream& is, CatalogueJsonReader::StackStream<char>& os) {
    is.copyPlainBytes(os);
}
} // namespace rapidjson

namespace {

// The largest file size a JSON number carries exactly (2^53); a larger or fractional one is no size this program
// wrote, and a conversion of a larger one to an integer would not be defined.
constexpr qint64 kLargestExactInteger = qint64(1) << 53;
constexpr double kLargestExactSize = double(kLargestExactInteger);

template <std::size_t N>
bool named(const char* text, rapidjson::SizeType length, const char (&key)[N]) {
    return length == N - 1 && std::memcmp(text, key, N - 1) == 0;
}

// A moment in the catalogue's own spelling (QDateTime::toString(Qt::ISODate) of a UTC time), read directly.
bool recordedSpelling(const char* text, qsizetype length, QDateTime* moment) {
    const auto digits = [text](int from, int count, int* value) {
        int result = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            result = result * 10 + (text[i] - '0');
        }
        *value = result;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (length == 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' && text[16] == ':' &&
        text[19] == 'Z' && digits(0, 4, &year) && digits(5, 2, &month) && digits(8, 2, &day) && digits(11, 2, &hour) &&
        digits(14, 2, &minute) && digits(17, 2, &second) && QDate::isValid(year, month, day) &&
        QTime::isValid(hour, minute, second)) {
        *moment = QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
        return true;
    }
    return false;
}

// A text of an entry kept that stands in the file as its bytes are (no escape in it): it is made from those bytes
// later, away from the reader (TextMaker).
struct Span {
    qsizetype at = -1; // -1: none, the entry holds the text itself
    qsizetype length = 0;
};
struct EntryTexts {
    Span path;
    Span id;
};

// Whether a string rapidjson hands on stands in the text just before `ended` (its closing quote) as the same bytes,
// so that its value may be made from them later. One that begins with a byte-order mark is not: its value depends on
// how it was written (QtJsonStream::value).
Span spanOf(const char* data, qsizetype size, const char* text, rapidjson::SizeType length, std::size_t ended) {
    const qsizetype end = qsizetype(ended) - 1;
    const qsizetype start = end - qsizetype(length);
    if (start < 1 || end >= size || data[end] != '"' || data[start - 1] != '"' ||
        std::memcmp(data + start, text, length) != 0 ||
        (length >= 3 && uchar(text[0]) == 0xEF && uchar(text[1]) == 0xBB && uchar(text[2]) == 0xBF))
        return {};
    return {start, qsizetype(length)};
}

// Makes the texts left for later from the text's bytes, a batch of entries at a time on a few threads of their own
// while the reader goes on: a million paths are most of what a start's read allocates, and that goes faster on a few
// threads at once. The entries and their texts handed on must stay where they are until finish().
class TextMaker {
public:
    explicit TextMaker(const char* data)
        : data(data) {}
    TextMaker(const TextMaker&) = delete;
    TextMaker& operator=(const TextMaker&) = delete;
    ~TextMaker() { finish(); }

    // Makes the texts of entries [from, to) on a thread of its own, or here when the batch is small.
    void hand(CatalogueReader::Entry* entries, const EntryTexts* texts, std::size_t from, std::size_t to) {
        if (to - from < batch) {
            make(entries, texts, from, to);
            return;
        }
        if (running.size() >= std::size_t(threads)) {
            running.front().join();
            running.pop_front();
        }
        running.emplace_back([this, entries, texts, from, to] { make(entries, texts, from, to); });
    }
    // Every text handed on has been made.
    void finish() {
        for (std::thread& helper : running)
            helper.join();
        running.clear();
    }

    // The entries handed on at once, a few megabytes of paths of the longest kind.
    static constexpr std::size_t batch = 8192;

private:
    void make(CatalogueReader::Entry* entries, const EntryTexts* texts, std::size_t from, std::size_t to) const {
        for (std::size_t i = from; i < to; ++i) {
            if (texts[i].path.at >= 0)
                entries[i].path = QtJsonStream::text(data + texts[i].path.at, std::size_t(texts[i].path.length));
            if (texts[i].id.at >= 0)
                entries[i].id = QtJsonStream::text(data + texts[i].id.at, std::size_t(texts[i].id.length));
        }
    }

    const char* const data;
    const int threads = std::clamp(QThread::idealThreadCount() / 4, 1, 4);
    std::deque<std::thread> running;
};

// Where the reader stands in the document, by what the innermost open object or list is.
// Followed through rapidjson's events; the text reaching them is Qt's (QtJsonStream), the nesting is counted here.
class CatalogueHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CatalogueHandler> {
public:
    CatalogueHandler(const QtJsonStream& stream, const QByteArray& bytes, qsizetype maxAssets)
        : stream(stream)
        , data(bytes.constData())
        , size(bytes.size())
        , maxAssets(maxAssets)
        , maker(data) {}

    // Values.
    bool Null() { return value(Kind::Other); }
    bool Bool(bool) { return value(Kind::Other); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        if (depth == 3 && key == Field::FileSize)
            takeSize(text, length);
        return value(Kind::Number);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (depth == 3 && inEntry)
            takeText(text, length);
        return value(Kind::Text);
    }
    // Numbers arrive as text (kParseNumbersAsStringsFlag); these are never called.
    bool Default() { return value(Kind::Other); }

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth == 1) {
            keyIsAssets = named(text, length, "assets");
        } else if (depth == 3 && inEntry) {
            key = named(text, length, "path")           ? Field::Path
                  : named(text, length, "id")           ? Field::Id
                  : named(text, length, "lastModified") ? Field::LastModified
                  : named(text, length, "fileSize")     ? Field::FileSize
                                                        : Field::None;
        }
        return true;
    }

    bool StartObject() {
        if (depth == 2 && inAssets) {
            beginEntry();
        } else if (depth != 0 && !value(Kind::Other)) {
            return false;
        }
        return open();
    }
    bool EndObject(rapidjson::SizeType) {
        --depth;
        if (depth == 2 && inEntry)
            endEntry();
        return true;
    }
    bool StartArray() {
        if (depth == 0)
            return false; // a list at the top is JSON, but no catalogue
        if (depth == 1 && keyIsAssets) {
            // The last "assets" counts, as in Qt's own object.
            assetsSeen = true;
            assetsAreAList = true;
            restartAssets();
            inAssets = true;
        } else if (!value(Kind::Other)) {
            return false;
        }
        return open();
    }
    bool EndArray(rapidjson::SizeType) {
        --depth;
        if (depth == 1)
            inAssets = false;
        return true;
    }

    CatalogueReader::Result take() {
        if (assetsSeen && !assetsAreAList) {
            CatalogueReader::Result notAList;
            notAList.outcome = CatalogueReader::Outcome::AssetsNotAList;
            return notAList;
        }
        maker.hand(result.entries.data(), texts.data(), made, texts.size());
        maker.finish();
        texts = {};
        result.outcome = CatalogueReader::Outcome::Catalogue;
        return std::move(result);
    }

private:
    enum class Kind { Text, Number, Other };
    enum class Field { None, Path, Id, LastModified, FileSize };

    // The last "assets" counts, as in Qt's own object: what an earlier one held goes.
    void restartAssets() {
        maker.finish();
        result = {};
        texts = {};
        made = 0;
    }

    bool open() {
        // Qt's parser refuses what stands deeper.
        return ++depth <= QtJsonStream::maxDepth;
    }

    // A value (a container counts as one as it opens) where the reader stands.
    bool value(Kind kind) {
        switch (depth) {
        case 0:
            return false; // a text that is one value is no JSON to Qt, and no catalogue
        case 1:
            if (keyIsAssets) {
                assetsSeen = true;
                assetsAreAList = false;
                restartAssets();
            }
            return true;
        case 2:
            if (inAssets) {
                ++result.leftOut;
                ++result.leftOutUnnamed;
            }
            return true;
        case 3:
            if (inEntry && kind != Kind::Text) {
                // What Qt's value gives as text for anything but a string is empty.
                if (key == Field::Path) {
                    pathGiven = false;
                } else if (key == Field::Id) {
                    entry.id.clear();
                    entryTexts.id = {};
                } else if (key == Field::LastModified)
                    entry.lastModified = QDateTime();
                else if (key == Field::FileSize && kind != Kind::Number)
                    leaveSizeOut();
            }
            return true;
        default:
            return true;
        }
    }

    void beginEntry() {
        inEntry = true;
        entryStart = qsizetype(stream.Tell()) - 1; // at its opening brace, just taken
        entry = {};
        entryTexts = {};
        pathGiven = false;
        key = Field::None;
        keeping = qsizetype(result.entries.size()) < maxAssets;
    }

    void takeText(const char* text, rapidjson::SizeType length) {
        switch (key) {
        case Field::Path:
            // Only a byte-order mark alone can come to an empty value: for an entry whose values are not taken, a
            // longer path is known to be there without its value.
            if (keeping && (entryTexts.path = spanOf(data, size, text, length, stream.Tell())).at >= 0) {
                entry.path.clear();
                pathGiven = length != 0;
            } else if (keeping || length <= 3) {
                QString path = valueOf(text, length);
                pathGiven = !path.isEmpty();
                if (keeping)
                    entry.path = std::move(path);
            } else {
                pathGiven = true;
            }
            break;
        case Field::Id:
            if (keeping && (entryTexts.id = spanOf(data, size, text, length, stream.Tell())).at >= 0)
                entry.id.clear();
            else if (keeping)
                entry.id = valueOf(text, length);
            break;
        case Field::LastModified:
            if (keeping && !recordedSpelling(text, length, &entry.lastModified))
                entry.lastModified = QDateTime::fromString(valueOf(text, length), Qt::ISODate);
            break;
        case Field::FileSize:
            leaveSizeOut();
            break;
        case Field::None:
            break;
        }
    }

    QString valueOf(const char* text, rapidjson::SizeType length) const {
        return stream.value(text, length, stream.Tell());
    }

    void takeSize(const char* text, rapidjson::SizeType length) {
        // The number as Qt reads it, in its shortest form: an integer when it is written as one.
        const QByteArray number = QByteArray::fromRawData(text, qsizetype(length));
        bool ok = false;
        qint64 size = -1;
        if (number.indexOf('.') < 0 && number.indexOf('e') < 0) {
            size = number.toLongLong(&ok);
            ok = ok && size >= 0 && size <= kLargestExactInteger;
        } else {
            const double d = number.toDouble(&ok);
            ok = ok && d >= 0 && d <= kLargestExactSize && std::floor(d) == d;
            size = ok ? qint64(d) : -1;
        }
        if (!ok) {
            leaveSizeOut();
            return;
        }
        entry.fileSize = size;
        entry.sizeLeftOut = false;
    }

    void leaveSizeOut() {
        entry.fileSize = -1;
        entry.sizeLeftOut = true;
    }

    void endEntry() {
        inEntry = false;
        const qsizetype bytes = qsizetype(stream.Tell()) - entryStart;
        ++result.leftOut;
        if (!pathGiven)
            ++result.leftOutUnnamed;
        else if (bytes > CatalogueReader::maxPieceBytes)
            ++result.leftOutTooLarge;
        else if (!keeping)
            ++result.leftOutPastLimit;
        else {
            --result.leftOut;
            // What is handed on stays where it is: the batches in hand are made before the lists grow elsewhere.
            if (texts.size() == texts.capacity() || result.entries.size() == result.entries.capacity())
                maker.finish();
            result.entries.push_back(std::move(entry));
            texts.push_back(entryTexts);
            if (texts.size() - made >= TextMaker::batch) {
                maker.hand(result.entries.data(), texts.data(), made, texts.size());
                made = texts.size();
            }
        }
        entry = {};
    }

    const QtJsonStream& stream;
    const char* const data;
    const qsizetype size;
    const qsizetype maxAssets;
    int depth = 0;

    // The top-level object's members.
    bool keyIsAssets = false;
    bool assetsSeen = false;
    bool assetsAreAList = false;
    bool inAssets = false; // the list of "assets" is open, and the innermost open one
    CatalogueReader::Result result;

    // The entry being read.
    bool inEntry = false;
    bool keeping = false; // under maxAssets: its values are taken
    bool pathGiven = false;
    qsizetype entryStart = 0;
    Field key = Field::None;
    CatalogueReader::Entry entry;
    EntryTexts entryTexts;

    // The texts of the entries kept, one for each, made from the text's bytes: those before `made` are handed on.
    std::vector<EntryTexts> texts;
    std::size_t made = 0;
    TextMaker maker; // last: it finishes before the lists go
};

} // namespace

CatalogueReader::Result CatalogueReader::read(const QByteArray& bytes, qsizetype maxAssets) {
    QtJsonStream stream(bytes.constData(), bytes.size(), maxPieceBytes);
    CatalogueHandler handler(stream, bytes, maxAssets);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(stream, handler).IsError())
        return Result();
    return handler.take();
}

QDateTime CatalogueReader::recordedMoment(const QString& text) {
    QDateTime moment;
    if (text.size() == 20 && recordedSpelling(text.toLatin1().constData(), 20, &moment))
        return moment;
    return QDateTime::fromString(text, Qt::ISODate);
}
