// database.json's reader against Qt's parser given the whole document (QJsonDocument::fromJson): over written,
// generated, cut and mutated files, the reader gives what Qt's document gives, file for file: whether the file holds
// a catalogue at all, and then every entry taken, every value of it and every entry left out. The reader's own bounds
// (the photographs it takes, the size of an entry) change what it takes, never its verdict.
#include "CatalogueReader.h"
#include "CatalogueWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kNoLimit = 1 << 30;
constexpr qint64 kLargestExactSize = qint64(1) << 53;

struct Taken {
    CatalogueReader::Outcome outcome = CatalogueReader::Outcome::NoCatalogue;
    std::vector<CatalogueReader::Entry> entries;
    qsizetype leftOut = 0;
    qsizetype unnamed = 0;
    qsizetype pastLimit = 0;
};

bool same(const CatalogueReader::Entry& a, const CatalogueReader::Entry& b) {
    return a.id == b.id && a.path == b.path && a.lastModified == b.lastModified && a.fileSize == b.fileSize &&
           a.sizeLeftOut == b.sizeLeftOut;
}

// What the catalogue takes from a document Qt parses whole: the entries that name a file, the first maxAssets of
// them, each with its values as Qt's own values give them.
Taken asQtReadsIt(const QByteArray& bytes, qsizetype maxAssets) {
    Taken taken;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return taken;
    const QJsonValue list = document.object().value("assets");
    if (!list.isUndefined() && !list.isArray()) {
        taken.outcome = CatalogueReader::Outcome::AssetsNotAList;
        return taken;
    }
    taken.outcome = CatalogueReader::Outcome::Catalogue;
    for (const QJsonValue& element : list.toArray()) {
        const QJsonObject object = element.toObject();
        const QString path = object.value("path").toString();
        if (!element.isObject() || path.isEmpty()) {
            ++taken.leftOut;
            ++taken.unnamed;
            continue;
        }
        if (qsizetype(taken.entries.size()) >= maxAssets) {
            ++taken.leftOut;
            ++taken.pastLimit;
            continue;
        }
        CatalogueReader::Entry entry;
        entry.path = path;
        entry.id = object.value("id").toString();
        if (object.contains("lastModified"))
            entry.lastModified = CatalogueReader::recordedMoment(object.value("lastModified").toString());
        if (object.contains("fileSize")) {
            // A whole number of bytes, as Qt's value gives it (an integer exactly, a double when it is integral).
            const QJsonValue size = object.value("fileSize");
            const qint64 bytes = size.isDouble() ? size.toInteger(-1) : -1;
            if (bytes >= 0 && bytes <= kLargestExactSize)
                entry.fileSize = bytes;
            else
                entry.sizeLeftOut = true;
        }
        taken.entries.push_back(entry);
    }
    return taken;
}

Taken asTheReaderReadsIt(const QByteArray& bytes, qsizetype maxAssets) {
    CatalogueReader::Result result = CatalogueReader::read(bytes, maxAssets);
    EXPECT_EQ(result.leftOut, result.leftOutUnnamed + result.leftOutTooLarge + result.leftOutPastLimit);
    return {result.outcome, std::move(result.entries), result.leftOut, result.leftOutUnnamed, result.leftOutPastLimit};
}

std::string shown(const QByteArray& bytes) {
    std::string text;
    for (const char c : bytes.left(400)) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7F) {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            text += escape;
        }
    }
    if (bytes.size() > 400)
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// Compares file for file, at every bound given; reports the first few files that differ, and how many do.
class Agreement {
public:
    explicit Agreement(std::vector<qsizetype> bounds = {kNoLimit, 1, 0})
        : bounds(std::move(bounds)) {}
    // For files whose entries the reader may leave out for their size, which Qt's document cannot tell: the verdict
    // alone is compared.
    static Agreement onTheVerdict() {
        Agreement agreement({kNoLimit});
        agreement.verdictOnly = true;
        return agreement;
    }
    ~Agreement() { EXPECT_EQ(differing, 0) << "of " << files << " files"; }

    void check(const QByteArray& bytes) {
        ++files;
        for (const qsizetype bound : bounds) {
            const Taken expected = asQtReadsIt(bytes, bound);
            const Taken read = asTheReaderReadsIt(bytes, bound);
            bool agree = read.outcome == expected.outcome &&
                         (verdictOnly ||
                          (read.leftOut == expected.leftOut && read.unnamed == expected.unnamed &&
                           read.pastLimit == expected.pastLimit && read.entries.size() == expected.entries.size()));
            for (std::size_t i = 0; agree && !verdictOnly && i < read.entries.size(); ++i)
                agree = same(read.entries[i], expected.entries[i]);
            if (agree)
                continue;
            if (++differing <= 10)
                ADD_FAILURE() << "the reader and Qt differ (at most " << bound << " photographs) on " << shown(bytes)
                              << "\n  outcome " << int(read.outcome) << " against " << int(expected.outcome)
                              << ", entries " << read.entries.size() << " against " << expected.entries.size()
                              << ", left out " << read.leftOut << " against " << expected.leftOut;
            return;
        }
    }
    int files = 0;

private:
    std::vector<qsizetype> bounds;
    bool verdictOnly = false;
    int differing = 0;
};

QByteArray s(const char* text) {
    return QByteArray(text);
}

// JSON values of every kind, as text, written and broken: the strings, numbers and words at the edges where Qt's
// parser and the standard part, and where UTF-8 stops being UTF-8.
QList<QByteArray> values() {
    QList<QByteArray> all = {
        // Strings: structure inside them, escapes of every kind, surrogates alone and in pairs.
        s("\"plain\""),
        s("\"\""),
        s("\"{\\\"path\\\": \\\"/inner\\\"}\""),
        s("\"]}],{\""),
        s("\"\\\"\""),
        s("\"\\\\\""),
        s("\"\\/\""),
        s("\"\\b\\f\\n\\r\\t\""),
        s("\"\\u0000\""),
        s("\"\\u001f\""),
        s("\"\\u00e9\""),
        s("\"\\uFFFF\""),
        s("\"\\uD83D\\uDE42\""),
        s("\"\\ud800\""),
        s("\"\\udc00\""),
        s("\"\\udbff\\udfff\""),
        s("\"\\udc00\\ud800\""),
        s("\"\\ud800\\ud800\\udc00\""),
        s("\"\\ud800x\""),
        s("\"\\ud800\\u0041\""),
        s("\"\\ud800\\\""),
        s("\"\\ud800\\u\""),
        s("\"\\u12\""),
        s("\"\\u12G4\""),
        s("\"\\U0041\""),
        s("\"\\a\\x\\'\\ \\%\""),
        s("\"\\u\""),
        s("\"\\\""),
        s("\"a\\"),
        s("\"\\ud83d\\ude4\""),
        QByteArray("\"\\\xff\""),
        QByteArray("\"\\\xc3\xa9\""),
        QByteArray("\"\\\x01\""),
        QByteArray("\"\\\0\"", 4),
        QByteArray("\"\\\x80\""),
        QByteArray("\"a\0b\"", 5),
        QByteArray("\"\x01\x1f\x7f\t\n\r\""),
        // UTF-8, valid and not.
        QByteArray("\"\xc3\xa9\""),
        QByteArray("\"\xe5\x86\x99\""),
        QByteArray("\"\xf0\x9f\x99\x82\""),
        QByteArray("\"\xef\xbf\xbe\""),
        QByteArray("\"\xf4\x8f\xbf\xbf\""),
        QByteArray("\"\xed\x9f\xbf\""),
        QByteArray("\"\xee\x80\x80\""),
        QByteArray("\"\xc0\x80\""),
        QByteArray("\"\xc1\xbf\""),
        QByteArray("\"\xe0\x80\x80\""),
        QByteArray("\"\xe0\x9f\xbf\""),
        QByteArray("\"\xed\xa0\x80\""),
        QByteArray("\"\xed\xbf\xbf\""),
        QByteArray("\"\xf0\x80\x80\x80\""),
        QByteArray("\"\xf0\x8f\xbf\xbf\""),
        QByteArray("\"\xf4\x90\x80\x80\""),
        QByteArray("\"\xf5\x80\x80\x80\""),
        QByteArray("\"\xff\""),
        QByteArray("\"\x80\""),
        QByteArray("\"\xc3\""),
        QByteArray("\"\xe2\x82\""),
        QByteArray("\"\xc3x\""),
        QByteArray("\"\xe2\x82\xac\xac\""),
        QByteArray("\"\xf0\x9f\x99\""),
        // A byte-order mark, which Qt's value of a string leaves out at its start unless the string has an escape.
        QByteArray("\"\xef\xbb\xbf/p\""),
        QByteArray("\"\xef\xbb\xbf\xef\xbb\xbf/p\""),
        QByteArray("\"\xef\xbb\xbf\""),
        QByteArray("\"\xef\xbb\xbf\\u00e9\""),
        QByteArray("\"\xef\xbb\xbf\\ud800\""),
        QByteArray("\"\\ufeff/p\""),
        QByteArray("\"\xef\xbb\xbf\x01\""),
        QByteArray("\"/p\xef\xbb\xbf\""),
        QByteArray("\"\xef\xbb\xbf"
                   "2024-03-01T10:20:30Z\""),
        QByteArray("\"\\ud800\xef\xbb\xbf/p\""),
        QByteArray("\"\xef\xbb\""),
        // Numbers, as Qt scans them and where it refuses them.
        s("0"),
        s("-0"),
        s("1"),
        s("-1"),
        s("24000000"),
        s("9007199254740992"),
        s("9007199254740993"),
        s("-9007199254740993"),
        s("9223372036854775807"),
        s("9223372036854775808"),
        s("-9223372036854775808"),
        s("-9223372036854775809"),
        s("18446744073709551616"),
        s("123456789012345678"),
        s("1234567890123456789"),
        s("0.0"),
        s("1.5"),
        s("0.999"),
        s(".5"),
        s("5."),
        s("-.5"),
        s("-5."),
        s("1.e5"),
        s(".5e1"),
        s("1e3"),
        s("1E3"),
        s("1e+3"),
        s("1e-3"),
        s("1.0"),
        s("12.000"),
        s("1e308"),
        s("1.7976931348623157e308"),
        s("1.7976931348623159e308"),
        s("1e309"),
        s("1e400"),
        s("-1e400"),
        s("1e-400"),
        s("0e400"),
        s("0e-400"),
        s("0.0e999"),
        s("2e-324"),
        s("3e-324"),
        s("4.9406564584124654e-324"),
        s("2.2250738585072014e-308"),
        s("00"),
        s("01"),
        s("-01"),
        s("-"),
        s("+1"),
        s("."),
        s("-."),
        s(".e1"),
        s("e1"),
        s("E1"),
        s("1e"),
        s("1e+"),
        s("1e-"),
        s("1.5.3"),
        s("1..5"),
        s("--1"),
        s("0x10"),
        s("Infinity"),
        s("NaN"),
        s("-Infinity"),
        s("1 2"),
        "1" + QByteArray(400, '0'),
        "0." + QByteArray(400, '0') + "1",
        "1" + QByteArray(400, '0') + "e-400",
        s("1e0000000000000000000001"),
        s("1e-99999999999999999999"),
        s("0.000000000000000000000000001e-330"),
        // Words and containers.
        s("null"),
        s("true"),
        s("false"),
        s("nul"),
        s("tru"),
        s("fals"),
        s("nulll"),
        s("truefalse"),
        s("NULL"),
        s("True"),
        s("[]"),
        s("{}"),
        s("[1,2]"),
        s("[1,]"),
        s("[,1]"),
        s("{\"a\":1,}"),
        s("{\"a\" 1}"),
        s("{\"a\":}"),
        s("{1:2}"),
        s("[[[]]]"),
        s("{\"path\": \"/nested\"}"),
        s("[{\"path\": \"/in a list\"}]"),
        s("{\"a\":1,\"a\":[}"),
        s("[}"),
        s("{]"),
        // Blanks Qt takes, and those it does not.
        s(" \t\r\n1"),
        s("\v1"),
        s("\f1"),
        QByteArray("\0"
                   "1",
                   2),
        s("1\v"),
    };
    return all;
}

// The places of a document a value can stand in, around a catalogue.
QList<QByteArray> documentsAround(const QByteArray& v) {
    return {
        "{\"assets\": [{\"path\": " + v + "}]}",
        "{\"assets\": [{\"path\": \"/p\", \"id\": " + v + ", \"lastModified\": " + v + ", \"fileSize\": " + v +
            ", \"other\": " + v + "}]}",
        "{\"assets\": [{\"path\": \"/p\", \"fileSize\": " + v + "}]}",
        "{\"x\": " + v + ", \"assets\": [{\"path\": \"/p\"}]}",
        "{\"assets\": [{\"path\": \"/p\"}], \"x\": " + v + "}",
        "{\"assets\": [" + v + ", {\"path\": \"/p\"}]}",
        "{\"assets\": " + v + "}",
        // Past the bound of one photograph, and inside an entry left out for it.
        "{\"assets\": [{\"path\": \"/a\"}, {\"path\": \"/b\", \"x\": " + v + "}, {\"path\": \"/c\"}, " + v + "]}",
        "{" + v + ": 1, \"assets\": []}",
        v,
        "[" + v + "]",
    };
}

// Every kind of value, in every place of a catalogue.
TEST(CatalogueReaderVerdict, AgreesWithQtOnEveryValueInEveryPlace) {
    Agreement agreement;
    for (const QByteArray& value : values())
        for (const QByteArray& document : documentsAround(value))
            agreement.check(document);
}

QByteArray nested(int depth, const QByteArray& inner = "1") {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += (i % 2 ? "{\"k\": " : "[");
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += (i % 2 ? "}" : "]");
    return text;
}

// The document as a whole: what stands before and after it, its top level, keys repeated or spelt with escapes, and
// nesting around the bound Qt's parser keeps.
TEST(CatalogueReaderVerdict, AgreesWithQtOnTheDocumentAsAWhole) {
    Agreement agreement;
    const QByteArray catalogue = "{\"assets\": [{\"path\": \"/a\"}]}";
    for (const QByteArray& before : {s(""), s(" \n\t\r"), s("\xEF\xBB\xBF"), s("\xEF\xBB\xBF\xEF\xBB\xBF"),
                                     s(" \xEF\xBB\xBF"), s("\xEF\xBB"), s("\v"), QByteArray("\0", 1), s("x")})
        for (const QByteArray& after : {s(""), s(" \n\t\r"), s("x"), QByteArray("\0", 1), s("\v"), s("}"), s(","),
                                        s("{}"), s("[]"), s("\xEF\xBB\xBF"), s("1"), s("\"\""), s("//")})
            agreement.check(before + catalogue + after);
    for (const QByteArray& top : {s(""), s(" "), s("{"), s("}"), s("{}"), s("[]"), s("[{\"path\": \"/a\"}]"), s("null"),
                                  s("1"), s("\"assets\""), s("{\"assets\": []}{}")})
        agreement.check(top);
    for (const QByteArray& document : {
             s("{\"ass\\u0065ts\": [{\"path\": \"/escaped key\"}]}"),
             s("{\"\\u0061ssets\": [{\"pat\\u0068\": \"/escaped keys\"}]}"),
             s("{\"assets\\u0000\": [{\"path\": \"/not the key\"}]}"),
             s("{\"Assets\": [{\"path\": \"/not the key\"}]}"),
             s("{\"assets\": 5, \"assets\": [{\"path\": \"/last wins\"}]}"),
             s("{\"assets\": [{\"path\": \"/first\"}], \"assets\": {}}"),
             s("{\"assets\": [{\"path\": \"/first\"}], \"assets\": [{\"path\": \"/second\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"path\": \"/b\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"path\": 5}]}"),
             s("{\"assets\": [{\"path\": 5, \"path\": \"/b\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"id\": \"x\", \"id\": null}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"fileSize\": 1.5, \"fileSize\": 2}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"fileSize\": 2, \"fileSize\": \"2\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"2024-03-01T10:20:30Z\", \"lastModified\": 1}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"x\": {\"path\": \"/inner\", \"assets\": []}}]}"),
             s("{\"x\": {\"assets\": 5}, \"assets\": [{\"path\": \"/a\"}]}"),
             s("{\"x\": [{\"path\": \"/not an entry\"}], \"assets\": []}"),
             s("{\"assets\": [[{\"path\": \"/in a list\"}], {\"path\": \"/a\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"2024-02-30T10:20:30Z\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"2024-03-01T10:20:30+02:00\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"2024-03-01T10:20:30\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"2024-03-01T24:00:00Z\"}]}"),
             s("{\"assets\": [{\"path\": \"/a\", \"lastModified\": \"\\u0032024-03-01T10:20:30Z\"}]}"),
             s("{\"\xef\xbb\xbf"
               "assets\": [{\"path\": \"/a key with a mark\"}]}"),
             s("{\"assets\": [{\"\xef\xbb\xbf"
               "path\": \"/a key with a mark\"}]}"),
             s("{\"assets\": 5, \"\xef\xbb\xbf"
               "assets\": [{\"path\": \"/a\"}]}"),
         })
        agreement.check(document);
    for (int depth = 1019; depth <= 1026; ++depth) {
        agreement.check("{\"assets\": [{\"path\": \"/deep\", \"x\": " + nested(depth) + "}]}");
        agreement.check("{\"assets\": [" + nested(depth, "{\"path\": \"/deep\"}") + ", {\"path\": \"/a\"}]}");
        agreement.check("{\"x\": " + nested(depth) + ", \"assets\": [{\"path\": \"/shallow\"}]}");
        agreement.check("{\"assets\": [{\"path\": \"/a\"}, {\"path\": \"/b\"}], \"x\": " + nested(depth) + "}");
    }
}

// A catalogue of every kind of entry, as the program writes it.
QByteArray writtenCatalogue() {
    QList<AssetData> assets;
    const QStringList paths = {
        QStringLiteral("/photos/a.png"),
        QStringLiteral("/quote\"back\\slash/{\"path\": \"]\"}"),
        QStringLiteral("/\b\f\n\r\t\x01\x1f\x7f/") + QChar(0) + QStringLiteral("nul"),
        QString::fromUtf8("/Été/写真/🙂.jpg"),
        QStringLiteral("/lone") + QChar(0xD800) + QStringLiteral("high") + QChar(0xDC00) + QChar(0xDBFF),
    };
    for (int i = 0; i < paths.size(); ++i) {
        AssetData asset;
        asset.id = QStringLiteral("0f8fad5b-d9cb-469f-a165-%1").arg(i, 12, 10, QLatin1Char('0'));
        asset.path = paths.at(i);
        asset.lastModified = i == 1 ? QDateTime() : QDateTime(QDate(2024, 3, 1), QTime(10, 20, i), Qt::UTC);
        asset.fileSize = i == 2 ? -1 : 24'000'000 + i;
        assets.append(asset);
    }
    return CatalogueWriter::databaseBytes(assets);
}

// Cut short at every byte, and with every byte left out in turn: every place where a file's writing can stop.
TEST(CatalogueReaderVerdict, AgreesWithQtWhereverTheFileIsCutOrLosesAByte) {
    Agreement agreement({kNoLimit, 2});
    const QByteArray written = writtenCatalogue();
    for (qsizetype end = 0; end <= written.size(); ++end)
        agreement.check(written.left(end));
    for (qsizetype at = 0; at < written.size(); ++at)
        agreement.check(written.left(at) + written.mid(at + 1));
    const QByteArray compact = "{\"assets\":[{\"path\":\"/a\\u00e9\\ud800\",\"fileSize\":1.5e3},{\"id\":\"x\"},"
                               "{\"path\":\"/b\",\"lastModified\":\"2024-03-01T10:20:30Z\"}],\"version\":-0.5}";
    for (qsizetype end = 0; end <= compact.size(); ++end) {
        agreement.check(compact.left(end));
        // With the structure closed after the cut, where that still makes a document.
        agreement.check(compact.left(end) + "\"}]}");
        agreement.check(compact.left(end) + "}]}");
        agreement.check(compact.left(end) + "]}");
    }
}

// Files written by the program and then damaged at random: bytes changed, put in, taken out, and snippets of JSON
// that mean something else to Qt than to the standard.
TEST(CatalogueReaderVerdict, AgreesWithQtOnTwentyThousandMutatedFiles) {
    Agreement agreement({kNoLimit, 1});
    std::mt19937 random(20260131);
    const QList<QByteArray> bases = {
        writtenCatalogue(),
        "{\"version\": 1, \"assets\": [{\"id\": \"a\", \"path\": \"/x\", \"fileSize\": 12, \"lastModified\": "
        "\"2024-03-01T10:20:30Z\"}, {\"path\": \"/y\\u00e9\", \"extra\": [1, {\"k\": null}]}, 3, \"s\"]}",
        "{\"assets\": [{\"path\": \"\xc3\xa9\xe5\x86\x99\xf0\x9f\x99\x82\", \"fileSize\": 0.5}], \"x\": true}",
    };
    const QList<QByteArray> snippets = {
        s("{"),
        s("}"),
        s("["),
        s("]"),
        s("\""),
        s(","),
        s(":"),
        s("\\"),
        s("\\u"),
        s("\\ud800"),
        s("\\udc00"),
        s("\\u00"),
        s("\\x"),
        s("1e400"),
        s("1e-400"),
        s(".5"),
        s("5."),
        s("-"),
        s("null"),
        s("tru"),
        QByteArray("\0", 1),
        s("\x01"),
        s("\x7f"),
        s("\x80"),
        s("\xbf"),
        s("\xc3"),
        s("\xed\xa0\x80"),
        s("\xf4\x90"),
        s("\xff"),
        s("\xEF\xBB\xBF"),
        s(" "),
        s("\t"),
        s("\n"),
        s("\v"),
        s("\"assets\": "),
        s("\"path\": "),
        s("{\"path\": \"/m\"}"),
        s("\"fileSize\": "),
        s("9007199254740993"),
        s("0"),
    };
    constexpr int kFiles = 20000;
    for (int n = 0; n < kFiles; ++n) {
        QByteArray bytes = bases.at(n % bases.size());
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % quint32(bytes.size() + 1));
            switch (random() % 5) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = char(random() % 256);
                break;
            case 1:
                bytes.insert(at, snippets.at(random() % snippets.size()));
                break;
            case 2:
                bytes.remove(at, 1 + qsizetype(random() % 3));
                break;
            case 3:
                if (at < bytes.size())
                    bytes[at] = snippets.at(random() % snippets.size()).at(0);
                break;
            default:
                bytes.insert(at, bytes.mid(qsizetype(random() % quint32(bytes.size())), 1 + random() % 40));
                break;
            }
        }
        agreement.check(bytes);
    }
    EXPECT_EQ(agreement.files, kFiles);
}

// Where the reader goes over the text in parts, and where it stops holding a long string: a value that straddles
// either bound is read, or refused, as Qt reads it.
TEST(CatalogueReaderVerdict, AgreesWithQtAcrossTheReadersOwnBounds) {
    Agreement agreement({kNoLimit});
    const QList<QByteArray> awkward = {
        s("\\u00e9"),      s("\\ud800"),        s("\\ud83d\\ude42"), s("\\x"),          s("\\u12"),
        s("\x01"),         QByteArray("\0", 1), s("\xc3\xa9"),       s("\xe5\x86\x99"), s("\xf0\x9f\x99\x82"),
        s("\xed\xa0\x80"), s("\xc3"),           s("\\\""),           s("\\"),
    };
    // Inside a string and as a number, around the 64 KiB the reader looks over at a time.
    for (qsizetype at = 65536 - 14; at <= 65536 + 2; ++at) {
        for (const QByteArray& bit : awkward) {
            const QByteArray head = "{\"assets\": [{\"path\": \"";
            const QByteArray text = QByteArray(at - head.size(), 'p') + bit;
            agreement.check(head + text + "\"}]}");
            agreement.check(head + text);
        }
        const QByteArray head = "{\"assets\": [{\"path\": \"/p\", \"fileSize\": ";
        for (const QByteArray& number : {s("12"), s("1.5"), s(".5"), s("1e400"), s("123456789012345678")})
            agreement.check(head + QByteArray(at - head.size(), ' ') + number + "}]}");
    }
    // Around the longest string held whole, where an escape or a character may stand across the cut.
    Agreement onTheVerdict = Agreement::onTheVerdict();
    const qsizetype longest = CatalogueReader::maxPieceBytes;
    for (qsizetype length = longest - 12; length <= longest + 1; ++length) {
        for (const QByteArray& bit : awkward) {
            const QByteArray text = QByteArray(length, 'n') + bit;
            agreement.check("{\"notes\": \"" + text + "\", \"assets\": [{\"path\": \"/after\"}]}");
            agreement.check("{\"assets\": \"" + text + "\"}");
            agreement.check("{\"notes\": \"" + text);
            onTheVerdict.check("{\"assets\": [{\"path\": \"/a\", \"x\": \"" + text + "\"}, {\"path\": \"/b\"}]}");
        }
    }
    // Faults far past the longest string held, and in its last bytes.
    const QByteArray huge(3 * longest, 'h');
    for (const QByteArray& bit : awkward) {
        agreement.check("{\"notes\": \"" + huge + bit + huge + "\", \"assets\": []}");
        agreement.check("{\"notes\": \"" + huge + bit + "\", \"assets\": []}");
        onTheVerdict.check("{\"assets\": [{\"path\": \"/" + huge + bit + "\"}, {\"path\": \"/b\"}]}");
    }
}

// A catalogue large enough that the reader makes its texts on several threads, whose paths and ids come in every
// spelling: as they stand, escaped, beginning with a byte-order mark written or escaped, with lone surrogates, given
// twice in one entry, or given as no string. Every one is what Qt's value gives, at the same place.
TEST(CatalogueReaderVerdict, AgreesWithQtOnEveryTextOfALargeCatalogue) {
    const QList<QByteArray> paths = {
        s("\"/photos/%1.jpg\""),
        s("\"/\\u00e9t\\u00e9/%1\""),
        s("\"\xEF\xBB\xBF/marked/%1\""),
        s("\"\\ufeff/escaped mark/%1\""),
        s("\"/lone\\ud800/%1\""),
        s("\"/\xc3\xa9\xe5\x86\x99\xf0\x9f\x99\x82/%1\""),
        s("\"/quote\\\"/%1\", \"path\": \"/second/%1\""),
        s("\"/first/%1\", \"path\": \"/\\u0073econd/%1\""),
        s("\"/first/%1\", \"path\": 5"),
        s("\"\""),
    };
    const QList<QByteArray> ids = {
        s("\"0f8fad5b-d9cb-469f-a165-%1\""),
        s("\"\\u0030f8fad5b-%1\""),
        s("\"\xEF\xBB\xBF%1\""),
        s("\"%1\", \"id\": null"),
        s("\"\""),
    };
    constexpr int kEntries = 150000;
    QByteArray bytes = "{\"assets\": [";
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i != 0)
            bytes += ", ";
        bytes += "{\"id\": " + QByteArray(ids.at(i % ids.size())).replace("%1", n) +
                 ", \"path\": " + QByteArray(paths.at((i / 3) % paths.size())).replace("%1", n) +
                 ", \"fileSize\": " + n + ", \"lastModified\": \"2024-03-01T10:20:30Z\"}";
    }
    bytes += "]}";
    const Taken qt = asQtReadsIt(bytes, kNoLimit);
    ASSERT_EQ(qt.outcome, CatalogueReader::Outcome::Catalogue);
    EXPECT_EQ(qt.entries.size(), std::size_t(kEntries * 8 / 10)); // two spellings of ten give no path
    Agreement agreement({kNoLimit, 100000});
    agreement.check(bytes);
    // The last "assets" counts, also when the one before was being made on other threads; a fault anywhere makes
    // the whole of it nothing.
    const QByteArray list = bytes.mid(bytes.indexOf('['), 40000 * 150);
    const QByteArray first = list.left(list.lastIndexOf("}, {") + 1) + "]";
    for (const QByteArray& document :
         {"{\"assets\": " + first + ", \"assets\": " + first + "}", "{\"assets\": " + first + ", \"assets\": 5}",
          "{\"assets\": " + first + ", \"assets\": []}", "{\"assets\": " + first + ", \"assets\": " + first + ",}"})
        agreement.check(document);
}

} // namespace
