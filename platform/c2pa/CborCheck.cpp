#include "CborCheck.h"

#include <QCborStreamReader>

#include <set>
#include <string>

namespace C2pa {

namespace {

class Walk {
public:
    Walk(QByteArrayView bytes, int maxNesting)
        : reader(reinterpret_cast<const quint8*>(bytes.data()), bytes.size())
        , maxNesting(maxNesting) {}

    QByteArray problem(qsizetype size) {
        if (!item(1))
            return why.isEmpty() ? QByteArray("is not well-formed CBOR") : why;
        if (reader.lastError() != QCborError::NoError)
            return "is not well-formed CBOR";
        if (reader.currentOffset() != size)
            return "has bytes after its CBOR item";
        return {};
    }

private:
    QCborStreamReader reader;
    const int maxNesting;
    QByteArray why;

    bool good() { return reader.lastError() == QCborError::NoError; }

    bool item(int depth) {
        if (!good())
            return false;
        if (depth > maxNesting) {
            why = "nests deeper than " + QByteArray::number(maxNesting) + " levels";
            return false;
        }
        switch (reader.type()) {
        case QCborStreamReader::Array:
            if (!reader.enterContainer())
                return false;
            while (good() && reader.hasNext())
                if (!item(depth + 1))
                    return false;
            return good() && reader.leaveContainer();
        case QCborStreamReader::Map:
            return map(depth);
        case QCborStreamReader::Tag:
            // The tag, then the item it tags, one level down.
            return reader.next() && item(depth + 1);
        case QCborStreamReader::Invalid:
            return false;
        default:
            return reader.next(); // strings are read through in chunks, numbers and simple values at once
        }
    }

    bool map(int depth) {
        if (!reader.enterContainer())
            return false;
        std::set<QByteArray> keys;
        while (good() && reader.hasNext()) {
            QByteArray key;
            if (!mapKey(depth + 1, key))
                return false;
            if (!key.isEmpty() && !keys.insert(key).second) {
                why = "holds a map with the key " + key.mid(1).left(64) + " twice";
                return false;
            }
            if (!item(depth + 1))
                return false;
        }
        return good() && reader.leaveContainer();
    }

    // A key as text, number or bytes, tagged by its kind; keys of other kinds are only walked.
    bool mapKey(int depth, QByteArray& key) {
        if (reader.isString()) {
            key = "t";
            auto chunk = reader.readString();
            for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readString())
                key += chunk.data.toUtf8();
            return chunk.status == QCborStreamReader::EndOfString;
        }
        if (reader.isByteArray()) {
            key = "b";
            auto chunk = reader.readByteArray();
            for (; chunk.status == QCborStreamReader::Ok; chunk = reader.readByteArray())
                key += chunk.data;
            return chunk.status == QCborStreamReader::EndOfString;
        }
        if (reader.isUnsignedInteger() || reader.isNegativeInteger()) {
            key = (reader.isNegativeInteger() ? "-" : "+") +
                  QByteArray::number(reader.isNegativeInteger() ? quint64(reader.toNegativeInteger())
                                                                : reader.toUnsignedInteger());
            return reader.next();
        }
        return item(depth);
    }
};

} // namespace

QByteArray cborProblem(QByteArrayView bytes, int maxNesting) {
    if (bytes.isEmpty())
        return "is empty";
    return Walk(bytes, maxNesting).problem(bytes.size());
}

bool isCborMap(QByteArrayView bytes) {
    return !bytes.isEmpty() && (static_cast<unsigned char>(bytes[0]) >> 5) == 5;
}

} // namespace C2pa
