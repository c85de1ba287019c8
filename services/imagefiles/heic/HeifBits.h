#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <utility>

// The bits of a coded picture's header syntax, most significant first, as HEVC parameter sets and AV1 sequence
// headers write them. A read past the end reads as zero and marks the reader failed: a header cut short is never
// taken for a small picture.
class HeifBits {
public:
    explicit HeifBits(QByteArray bytes)
        : data(std::move(bytes)) {}

    bool ok() const { return good; }
    // How many bits have been read.
    quint64 position() const { return at; }

    // The next `count` bits as a number; of more than 64, the last 64.
    quint64 read(int count) {
        quint64 value = 0;
        for (int i = 0; i < count; ++i) {
            if (at >= quint64(data.size()) * 8) {
                good = false;
                return 0;
            }
            value = (value << 1) | ((quint8(data.at(qsizetype(at / 8))) >> (7 - at % 8)) & 1);
            ++at;
        }
        return value;
    }
    void skip(int count) { read(count); }

    // ue(v): an unsigned Exp-Golomb number. More than 31 leading zeros is no number a header holds.
    quint32 ue() {
        int zeros = 0;
        while (good && read(1) == 0)
            if (++zeros > 31)
                good = false;
        return good ? (quint32(1) << zeros) - 1 + quint32(read(zeros)) : 0;
    }

    // uvlc(): AV1's number of leading zeros, a one, then as many bits; from 32 zeros on, no bits follow.
    void skipUvlc() {
        int zeros = 0;
        while (good && read(1) == 0)
            ++zeros;
        if (zeros < 32)
            read(zeros);
    }

private:
    QByteArray data;
    quint64 at = 0;
    bool good = true;
};
