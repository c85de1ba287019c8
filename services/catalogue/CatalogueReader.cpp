#include "CatalogueReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// The largest file size a JSON number carries exactly (2^53); a larger or fractional one is no size this program
// wrote, and a conversion of a larger one to an integer would not be defined.
constexpr double kLargestExactSize = 9007199254740992.0;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a number or a word (true, false, null) ends: at what JSON lets follow a value, or at the start of another.
bool endsWord(char c) {
    return isSpace(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"';
}

// Moves over the frame of the document. It finds where each value begins and ends; what a value holds is judged by
// the JSON parser when the value is read, so a value this scan passes may still be refused.
class Frame {
public:
    explicit Frame(const QByteArray& bytes)
        : data(bytes.constData())
        , size(bytes.size()) {
        // A byte-order mark before the document is taken as the JSON parser takes it.
        if (size >= 3 && uchar(data[0]) == 0xEF && uchar(data[1]) == 0xBB && uchar(data[2]) == 0xBF)
            at = 3;
    }

    qsizetype position() const { return at; }
    const char* from(qsizetype position) const { return data + position; }
    bool atEnd() const { return at >= size; }

    void skipSpace() {
        while (at < size && isSpace(data[at]))
            ++at;
    }
    // Takes c when it comes next (after blanks).
    bool take(char c) {
        skipSpace();
        if (at < size && data[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool next(char c) {
        skipSpace();
        return at < size && data[at] == c;
    }

    // Moves over one value: a string, an object or a list with everything in it, or a number or a word. False when
    // the text ends inside it, or no value begins here.
    bool skipValue() {
        skipSpace();
        if (at >= size)
            return false;
        const char c = data[at];
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            // The kinds of brackets are matched by the parser; here only their depth counts.
            qsizetype depth = 0;
            while (at < size) {
                const char d = data[at];
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++at;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const qsizetype start = at;
        while (at < size && !endsWord(data[at]))
            ++at;
        return at > start;
    }

private:
    bool skipString() {
        for (++at; at < size; ++at) {
            if (data[at] == '\\')
                ++at;
            else if (data[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    }

    const char* data;
    qsizetype size;
    qsizetype at = 0;
};

// Parses a piece of the document as the parser would parse it in place: the values from `from` on, inside as many
// lists as stood around them (`depth`), so that the parser's own bound on nesting counts the same levels. The values;
// empty when the parser refuses them.
QJsonArray parsedValues(const char* from, qsizetype length, int depth) {
    QByteArray text;
    text.reserve(length + 2 * depth);
    text.append(QByteArray(depth, '['));
    text.append(from, length);
    text.append(QByteArray(depth, ']'));
    const QJsonDocument document = QJsonDocument::fromJson(text);
    QJsonArray values = document.array();
    for (int level = 1; level < depth; ++level)
        values = values.at(0).toArray();
    return values;
}

// Whether the members from `from` on are JSON, as members of the top-level object.
bool validMembers(const char* from, qsizetype length) {
    QByteArray text;
    text.reserve(length + 2);
    text.append('{');
    text.append(from, length);
    text.append('}');
    return QJsonDocument::fromJson(text).isObject();
}

class Reading {
public:
    Reading(const QByteArray& bytes, qsizetype maxAssets)
        : frame(bytes)
        , maxAssets(maxAssets) {}

    CatalogueReader::Result read() {
        CatalogueReader::Result result;
        if (!frame.take('{'))
            return result;
        bool assetsSeen = false;
        bool assetsAreAList = false;
        // The members other than "assets" go to the parser together, a piece at a time, only to be judged.
        qsizetype othersStart = -1;
        qsizetype othersEnd = -1;
        const auto judgeOthers = [&] {
            const bool valid = othersStart < 0 || validMembers(frame.from(othersStart), othersEnd - othersStart);
            othersStart = -1;
            return valid;
        };
        if (!frame.take('}')) {
            do {
                frame.skipSpace();
                const qsizetype memberStart = frame.position();
                if (!frame.next('"') || !frame.skipValue())
                    return result;
                const QByteArrayView key(frame.from(memberStart), frame.position() - memberStart);
                if (!frame.take(':'))
                    return result;
                // Only "assets" matters, however it is spelt: a key with an escape in it is read by the parser.
                bool isAssets = key == QByteArrayView("\"assets\"");
                if (!isAssets && key.contains('\\')) {
                    const QJsonArray text = parsedValues(key.data(), key.size(), 1);
                    if (text.size() != 1)
                        return result;
                    isAssets = text.at(0).toString() == QLatin1String("assets");
                }
                if (isAssets) {
                    if (!judgeOthers())
                        return result;
                    // The last "assets" counts, as in the parser's own object.
                    assetsSeen = true;
                    assetsAreAList = frame.next('[');
                    entries.clear();
                    leftOut = 0;
                    const qsizetype start = frame.position();
                    if (assetsAreAList
                            ? !readAssets()
                            : !(frame.skipValue() && frame.position() - start <= CatalogueReader::maxPieceBytes &&
                                parsedValues(frame.from(start), frame.position() - start, 1).size() == 1))
                        return result;
                    continue;
                }
                if (!frame.skipValue())
                    return result;
                if (othersStart >= 0 && frame.position() - othersStart > CatalogueReader::maxPieceBytes &&
                    !judgeOthers())
                    return result;
                if (othersStart < 0)
                    othersStart = memberStart;
                othersEnd = frame.position();
                if (othersEnd - othersStart > CatalogueReader::maxPieceBytes)
                    return result; // no member of a catalogue
            } while (frame.take(','));
            if (!frame.take('}') || !judgeOthers())
                return result;
        }
        frame.skipSpace();
        if (!frame.atEnd())
            return result; // more after the document
        if (assetsSeen && !assetsAreAList) {
            result.outcome = CatalogueReader::Outcome::AssetsNotAList;
            return result;
        }
        result.outcome = CatalogueReader::Outcome::Catalogue;
        result.entries = std::move(entries);
        result.leftOut = leftOut;
        return result;
    }

private:
    // The list of entries, at '['. Consecutive entries go to the parser together, a piece of at most maxPieceBytes
    // at a time; an entry larger than that is left out unread.
    bool readAssets() {
        frame.take('[');
        if (frame.take(']'))
            return true;
        qsizetype pieceStart = -1;
        qsizetype pieceEnd = -1;
        const auto flush = [&] {
            if (pieceStart >= 0)
                wave.push_back({pieceStart, pieceEnd});
            pieceStart = -1;
            return qsizetype(wave.size()) < waveSize() || takeWave();
        };
        do {
            frame.skipSpace();
            const qsizetype start = frame.position();
            if (!frame.skipValue())
                return false;
            const qsizetype end = frame.position();
            if (end - start > CatalogueReader::maxPieceBytes || qsizetype(entries.size()) >= maxAssets) {
                // Past the catalogue's bounds: counted, not read.
                if (!flush())
                    return false;
                ++leftOut;
                continue;
            }
            if (pieceStart >= 0 && end - pieceStart > CatalogueReader::maxPieceBytes && !flush())
                return false;
            if (pieceStart < 0)
                pieceStart = start;
            pieceEnd = end;
        } while (frame.take(','));
        return flush() && takeWave() && frame.take(']');
    }

    struct Piece {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    struct Parsed {
        bool ok = false;
        std::vector<CatalogueReader::Entry> entries;
        qsizetype leftOut = 0;
    };

    // Pieces are parsed a few at once, on as many threads, and taken in their order: a catalogue of 200,000 is read
    // at every start, and the window waits for it to show its photographs. Each thread holds one piece's document at
    // a time, so memory stays bounded by the pieces of one wave.
    static int threads() { return std::clamp(QThread::idealThreadCount() / 4, 1, 4); }
    static qsizetype waveSize() { return 4 * threads(); }

    bool takeWave() {
        std::vector<Parsed> parsed(wave.size());
        const int helpers = std::min<int>(threads(), int(wave.size()));
        const auto parseShare = [this, &parsed, helpers](int first) {
            for (std::size_t i = std::size_t(first); i < wave.size(); i += std::size_t(helpers))
                parsed[i] = parse(wave[i]);
        };
        {
            std::vector<std::thread> running;
            for (int t = 1; t < helpers; ++t)
                running.emplace_back(parseShare, t);
            if (helpers > 0)
                parseShare(0);
            for (std::thread& helper : running)
                helper.join();
        }
        wave.clear();
        for (Parsed& piece : parsed) {
            if (!piece.ok)
                return false;
            leftOut += piece.leftOut;
            for (CatalogueReader::Entry& entry : piece.entries) {
                if (qsizetype(entries.size()) >= maxAssets) {
                    ++leftOut;
                    continue;
                }
                entries.push_back(std::move(entry));
            }
        }
        return true;
    }

    // Reads the entries of a piece (the separators between them included). Any thread: it only reads the bytes.
    Parsed parse(const Piece& piece) const {
        Parsed result;
        // The list stands two levels deep in the document: inside the top-level object, inside "assets".
        const QJsonArray values = parsedValues(frame.from(piece.start), piece.end - piece.start, 2);
        if (values.isEmpty())
            return result;
        result.ok = true;
        result.entries.reserve(std::size_t(values.size()));
        for (const QJsonValue& value : values) {
            const QJsonObject object = value.toObject();
            CatalogueReader::Entry entry;
            entry.path = object.value(QLatin1StringView("path")).toString();
            if (!value.isObject() || entry.path.isEmpty()) {
                ++result.leftOut;
                continue;
            }
            entry.id = object.value(QLatin1StringView("id")).toString();
            const QJsonValue lastModified = object.value(QLatin1StringView("lastModified"));
            if (!lastModified.isUndefined())
                entry.lastModified = CatalogueReader::recordedMoment(lastModified.toString());
            // Not there in a catalogue of an earlier version: the size is then learnt when the thumbnail is next read.
            const QJsonValue fileSize = object.value(QLatin1StringView("fileSize"));
            if (fileSize.isDouble() && fileSize.toDouble() >= 0 && fileSize.toDouble() <= kLargestExactSize)
                entry.fileSize = qint64(fileSize.toDouble());
            result.entries.push_back(std::move(entry));
        }
        return result;
    }

    Frame frame;
    const qsizetype maxAssets;
    std::vector<CatalogueReader::Entry> entries;
    qsizetype leftOut = 0;
    std::vector<Piece> wave;
};

} // namespace

CatalogueReader::Result CatalogueReader::read(const QByteArray& bytes, qsizetype maxAssets) {
    return Reading(bytes, maxAssets).read();
}

QDateTime CatalogueReader::recordedMoment(const QString& text) {
    const auto digits = [&text](qsizetype from, qsizetype count, int* value) {
        int result = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            result = result * 10 + int(c - u'0');
        }
        *value = result;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() == 20 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':' &&
        text.at(16) == u':' && text.at(19) == u'Z' && digits(0, 4, &year) && digits(5, 2, &month) &&
        digits(8, 2, &day) && digits(11, 2, &hour) && digits(14, 2, &minute) && digits(17, 2, &second) &&
        QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second))
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    return QDateTime::fromString(text, Qt::ISODate);
}
