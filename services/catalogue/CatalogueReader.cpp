#include "CatalogueReader.h"

#include "QtJsonStream.h"

#include <rapidjson/reader.h>

#include <cmath>
#include <cstring>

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

// Where the reader stands in the document, by what the innermost open object or list is.
// Followed through rapidjson's events; the text reaching them is Qt's (QtJsonStream), the nesting is counted here.
class CatalogueHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CatalogueHandler> {
public:
    CatalogueHandler(const QtJsonStream& stream, qsizetype maxAssets)
        : stream(stream)
        , maxAssets(maxAssets) {}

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
            result = {};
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
        result.outcome = CatalogueReader::Outcome::Catalogue;
        return std::move(result);
    }

private:
    enum class Kind { Text, Number, Other };
    enum class Field { None, Path, Id, LastModified, FileSize };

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
                result = {};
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
                if (key == Field::Path)
                    pathGiven = false;
                else if (key == Field::Id)
                    entry.id.clear();
                else if (key == Field::LastModified)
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
        pathGiven = false;
        key = Field::None;
        keeping = qsizetype(result.entries.size()) < maxAssets;
    }

    void takeText(const char* text, rapidjson::SizeType length) {
        switch (key) {
        case Field::Path:
            // Only a byte-order mark alone can come to an empty value: for an entry whose values are not taken, a
            // longer path is known to be there without its value.
            if (keeping || length <= 3) {
                QString path = valueOf(text, length);
                pathGiven = !path.isEmpty();
                if (keeping)
                    entry.path = std::move(path);
            } else {
                pathGiven = true;
            }
            break;
        case Field::Id:
            if (keeping)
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
            result.entries.push_back(std::move(entry));
        }
        entry = {};
    }

    const QtJsonStream& stream;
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
};

} // namespace

CatalogueReader::Result CatalogueReader::read(const QByteArray& bytes, qsizetype maxAssets) {
    QtJsonStream stream(bytes.constData(), bytes.size(), maxPieceBytes);
    CatalogueHandler handler(stream, maxAssets);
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
