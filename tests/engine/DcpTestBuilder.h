#pragma once

// Writes DNG camera profile bytes for tests, independently of the engine's writer: any byte order,
// entries in the order given, values of four bytes or less inline (as TIFF stores them) unless
// told otherwise, and deliberately broken entries where a test needs them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstring>

class DcpTestBuilder {
public:
    explicit DcpTestBuilder(bool bigEndian = false)
        : mBig(bigEndian) {}

    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray value;         // encoded in the file's byte order
        bool forceOffset = false; // store even a short value behind an offset
    };

    DcpTestBuilder& text(quint16 tag, const QByteArray& bytesWithNul, quint16 type = 2) {
        mEntries.append({tag, type, quint32(bytesWithNul.size()), bytesWithNul});
        return *this;
    }
    DcpTestBuilder& shortValue(quint16 tag, quint16 v) {
        QByteArray b;
        put(b, v, 2);
        mEntries.append({tag, 3, 1, b});
        return *this;
    }
    DcpTestBuilder& longs(quint16 tag, const QList<quint32>& values) {
        QByteArray b;
        for (quint32 v : values) {
            put(b, v, 4);
        }
        mEntries.append({tag, 4, quint32(values.size()), b});
        return *this;
    }
    DcpTestBuilder& floats(quint16 tag, const QList<float>& values) {
        QByteArray b;
        for (float f : values) {
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            put(b, bits, 4);
        }
        mEntries.append({tag, 11, quint32(values.size()), b});
        return *this;
    }
    // Rationals num/den, row-major.
    DcpTestBuilder& rationals(quint16 tag, const QList<qint32>& numDen, quint16 type = 10) {
        QByteArray b;
        for (qint32 v : numDen) {
            put(b, quint32(v), 4);
        }
        mEntries.append({tag, type, quint32(numDen.size() / 2), b});
        return *this;
    }
    DcpTestBuilder& matrix(quint16 tag, const double m[9]) {
        QList<qint32> nd;
        for (int i = 0; i < 9; ++i) {
            nd << qint32(m[i] * 10000.0 + (m[i] < 0 ? -0.5 : 0.5)) << 10000;
        }
        return rationals(tag, nd);
    }
    DcpTestBuilder& bytes(quint16 tag, const QByteArray& value) {
        mEntries.append({tag, 1, quint32(value.size()), value});
        return *this;
    }
    DcpTestBuilder& raw(const Entry& e) {
        mEntries.append(e);
        return *this;
    }
    Entry& last() { return mEntries.last(); }

    // The file: header, directory at 8, entries, next-directory offset 0, data.
    QByteArray build(bool nextIfdOffset = true) const {
        const qint64 n = mEntries.size();
        const qint64 dataStart = 8 + 2 + 12 * n + (nextIfdOffset ? 4 : 0);
        QByteArray out = mBig ? QByteArray("MMCR", 4) : QByteArray("IIRC", 4);
        put(out, 8, 4);
        put(out, quint32(n), 2);
        QByteArray data;
        for (const Entry& e : mEntries) {
            put(out, e.tag, 2);
            put(out, e.type, 2);
            put(out, e.count, 4);
            if (e.value.size() <= 4 && !e.forceOffset) {
                out.append(e.value);
                out.append(QByteArray(4 - e.value.size(), '\0'));
            } else {
                put(out, quint32(dataStart + data.size()), 4);
                data.append(e.value);
                if (data.size() % 2) {
                    data.append('\0');
                }
            }
        }
        if (nextIfdOffset) {
            put(out, 0, 4);
        }
        out.append(data);
        return out;
    }

    void put(QByteArray& b, quint32 v, int size) const {
        for (int i = 0; i < size; ++i) {
            const int shift = mBig ? 8 * (size - 1 - i) : 8 * i;
            b.append(char((v >> shift) & 0xff));
        }
    }

private:
    bool mBig;
    QList<Entry> mEntries;
};
