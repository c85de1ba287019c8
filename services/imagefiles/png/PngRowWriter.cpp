#include "PngRowWriter.h"

#include "ParallelBands.h"
#include "writing/IccEmbedding.h"
#include "writing/StagedFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kChannels = 3;
// zlib's window: each piece is primed with this much of what precedes it.
constexpr qsizetype kWindow = 32 * 1024;
// Uncompressed bytes a piece at least holds: large enough that the flush ending each costs nothing measurable.
constexpr qsizetype kPieceBytes = 256 * 1024;
// Pieces deflated in one go at most: a call with more rows takes them this many pieces at a time, so that what is
// held (the filtered rows and their compressed pieces) stays a few megabytes whatever the image's height. Cut on
// whole pieces, the rows compress into the bytes one go over all of them gives.
constexpr int kPiecesAtOnce = 16;
// The size of the image data chunks libpng writes.
constexpr qsizetype kChunkData = 8192;

struct Chunk {
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file in order; empty when it is not one.
QList<Chunk> chunksOf(const QByteArray& file) {
    QList<Chunk> chunks;
    if (!file.startsWith(IccEmbedding::pngSignature()))
        return chunks;
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        if (qsizetype(length) > file.size() - at - 12)
            return {};
        chunks.append({file.mid(at + 4, 4), file.mid(at + 8, qsizetype(length))});
        at += 12 + qsizetype(length);
    }
    return chunks;
}

int residual(int v) {
    const int s = int(static_cast<signed char>(v));
    return s < 0 ? -s : s;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// One row filtered as libpng's adaptive filter chooses: of None, Sub, Up, Average and Paeth (in that order) the first
// whose residuals, read as signed bytes, have the smallest sum. `out` is 1 + row bytes: the filter type, then the row.
void filterRow(const uchar* row, const uchar* prior, qsizetype size, uchar* out, std::vector<uchar>& trial) {
    constexpr int bpp = kChannels;
    trial.resize(size_t(size));
    long best = 0;
    for (qsizetype i = 0; i < size; ++i)
        best += residual(row[i]);
    int bestType = 0;
    std::memcpy(out + 1, row, size_t(size));
    for (int type = 1; type <= 4; ++type) {
        long sum = 0;
        for (qsizetype i = 0; i < size && sum < best; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior[i];
            const int c = i >= bpp ? prior[i - bpp] : 0;
            int predictor = 0;
            switch (type) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                predictor = (a + b) >> 1;
                break;
            default:
                predictor = paeth(a, b, c);
                break;
            }
            const uchar v = uchar(row[i] - predictor);
            trial[size_t(i)] = v;
            sum += residual(v);
        }
        if (sum < best) {
            best = sum;
            bestType = type;
            std::memcpy(out + 1, trial.data(), size_t(size));
        }
    }
    out[0] = uchar(bestType);
}

void rgbBytes(const QRgb* pixels, int width, uchar* out) {
    for (int x = 0; x < width; ++x, out += kChannels) {
        out[0] = uchar(qRed(pixels[x]));
        out[1] = uchar(qGreen(pixels[x]));
        out[2] = uchar(qBlue(pixels[x]));
    }
}

// One piece of the stream: raw deflate of `size` bytes primed with the `primed` bytes before them, ending on a byte
// boundary (a sync flush) or, for the image's last piece, with the final block.
bool deflatePiece(const uchar* start, qsizetype size, qsizetype primed, bool last, QByteArray& out) {
    z_stream stream{};
    // libpng's settings for filtered image data: the default level, memory level 8, the filtered strategy.
    const int opened = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED);
    if (opened == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (opened != Z_OK)
        return false;
    bool ok = primed == 0 || deflateSetDictionary(&stream, start - primed, uInt(primed)) == Z_OK;
    out.resize(qsizetype(deflateBound(&stream, uLong(size))) + 16);
    stream.next_in = const_cast<Bytef*>(start);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    ok = ok && deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) == (last ? Z_STREAM_END : Z_OK) && stream.avail_in == 0;
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok;
}

} // namespace

struct PngRowWriter::State {
    explicit State(const QString& path)
        : staged(path)
        , file(staged.temporaryPath()) {}

    StagedFile staged;
    QFile file;
    int width = 0;
    int height = 0;
    int next = 0;
    bool ok = false;
    QByteArray after;            // the chunks Qt writes after the image data
    std::vector<uchar> priorRow; // the last row written, as RGB bytes
    // The last kWindow filtered bytes written, then this band's filtered rows.
    std::vector<uchar> stream;
    qsizetype primedBytes = 0;
    uLong adler = 1;
    QByteArray pending; // compressed bytes not yet in a chunk

    bool put(const QByteArray& bytes) { return file.write(bytes) == bytes.size(); }
    bool flushChunks(bool all) {
        qsizetype at = 0;
        while (ok && (pending.size() - at >= kChunkData || (all && at < pending.size()))) {
            const qsizetype n = std::min(kChunkData, pending.size() - at);
            ok = put(IccEmbedding::pngChunkBytes("IDAT", pending.constData() + at, n));
            at += n;
        }
        pending.remove(0, at);
        return ok;
    }
};

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

std::unique_ptr<PngRowWriter> PngRowWriter::open(const QString& path, int width, int height, const QImage& like,
                                                 const QByteArray& icc,
                                                 const std::optional<ImageResolution>& resolution) {
    if (width < 1 || height < 1 || like.isNull())
        return nullptr;
    const QByteArray profile = icc.isEmpty() ? QByteArray() : IccEmbedding::pngChunk(icc);
    if (!icc.isEmpty() && profile.isEmpty())
        return nullptr;
    QByteArray probe;
    {
        QBuffer buffer(&probe);
        if (!buffer.open(QIODevice::WriteOnly) || !like.save(&buffer, "PNG", -1))
            return nullptr;
    }
    const QList<Chunk> chunks = chunksOf(probe);
    if (chunks.isEmpty() || chunks.first().type != "IHDR" || chunks.first().data.size() != 13)
        return nullptr;
    QByteArray header = chunks.first().data;
    // 8-bit RGB, deflate, adaptive filtering, not interlaced: the image data below is made for that alone.
    if (header.mid(8, 5) != QByteArray("\x08\x02\x00\x00\x00", 5))
        return nullptr;
    std::unique_ptr<PngRowWriter> writer(new PngRowWriter);
    writer->d = std::make_unique<State>(path);
    State& s = *writer->d;
    if (s.staged.temporaryPath().isEmpty() || !s.file.open(QIODevice::WriteOnly))
        return nullptr;
    s.width = width;
    s.height = height;
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    s.ok = s.put(IccEmbedding::pngSignature()) &&
           s.put(IccEmbedding::pngChunkBytes("IHDR", header.constData(), header.size()));
    // Right after the header, where libpng puts the profile Qt hands it.
    if (s.ok && !profile.isEmpty())
        s.ok = s.put(IccEmbedding::pngChunkBytes("iCCP", profile.constData(), profile.size()));
    // A resolution stated stands where Qt's writer puts its own, before the image data.
    QByteArray phys = resolution ? resolution->pngPhysData() : QByteArray();
    bool seenData = false;
    for (qsizetype i = 1; i < chunks.size() && s.ok; ++i) {
        const Chunk& c = chunks[i];
        const bool qtsPhys = c.type == "pHYs" && resolution;
        if (qtsPhys || (c.type == "IDAT" && !seenData && !phys.isEmpty())) {
            if (!phys.isEmpty())
                s.ok = s.put(IccEmbedding::pngChunkBytes("pHYs", phys.constData(), phys.size()));
            phys.clear();
        }
        if (c.type == "IDAT") {
            seenData = true;
        } else if (c.type != "IEND" && !qtsPhys) {
            const QByteArray bytes = IccEmbedding::pngChunkBytes(c.type.constData(), c.data.constData(), c.data.size());
            if (seenData)
                s.after.append(bytes);
            else
                s.ok = s.put(bytes);
        }
    }
    s.priorRow.assign(size_t(width) * kChannels, 0);
    // The zlib header of the default level and a 32 KiB window.
    s.pending = QByteArray("\x78\x9c", 2);
    return s.ok ? std::move(writer) : nullptr;
}

bool PngRowWriter::writeRows(const uchar* rows, qsizetype stride, int count) {
    State& s = *d;
    if (!s.ok || count < 1 || s.next + count > s.height) {
        s.ok = false;
        return false;
    }
    const qsizetype filtered = qsizetype(s.width) * kChannels + 1;
    const int rowsAtOnce = int(std::max<qsizetype>(1, kPieceBytes / filtered)) * kPiecesAtOnce;
    try {
        for (int first = 0; first < count; first += rowsAtOnce)
            if (!writeBand(rows + qsizetype(first) * stride, stride, std::min(rowsAtOnce, count - first)))
                return false;
    } catch (const std::bad_alloc&) {
        // The stream is cut short wherever memory ran out: nothing more can follow it.
        s.ok = false;
        throw;
    }
    return true;
}

bool PngRowWriter::writeBand(const uchar* rows, qsizetype stride, int count) {
    State& s = *d;
    const qsizetype rowBytes = qsizetype(s.width) * kChannels;
    const qsizetype filtered = rowBytes + 1;
    // Keep the window before this band, then make room for its filtered rows.
    const qsizetype kept = s.primedBytes;
    s.stream.resize(size_t(kept + filtered * count));
    uchar* band = s.stream.data() + kept;
    const std::vector<uchar> prior = s.priorRow;
    // Each row is filtered against the one above it; the first against the last row of the band before.
    ParallelBands::runRows(s.width, count, [&](int first, int n) {
        std::vector<uchar> above(static_cast<size_t>(rowBytes)), row(static_cast<size_t>(rowBytes)), trial;
        if (first == 0)
            above = prior;
        else
            rgbBytes(reinterpret_cast<const QRgb*>(rows + qsizetype(first - 1) * stride), s.width, above.data());
        for (int y = first; y < first + n; ++y) {
            rgbBytes(reinterpret_cast<const QRgb*>(rows + qsizetype(y) * stride), s.width, row.data());
            filterRow(row.data(), above.data(), rowBytes, band + filtered * y, trial);
            above.swap(row);
        }
        return true;
    });
    rgbBytes(reinterpret_cast<const QRgb*>(rows + qsizetype(count - 1) * stride), s.width, s.priorRow.data());
    s.next += count;
    const bool lastBand = s.next == s.height;
    // Whole rows a piece; each piece deflated on its own, primed with the window before it.
    const int rowsPerPiece = int(std::max<qsizetype>(1, kPieceBytes / filtered));
    const int pieces = (count + rowsPerPiece - 1) / rowsPerPiece;
    std::vector<QByteArray> compressed(static_cast<size_t>(pieces));
    std::vector<uLong> sums(static_cast<size_t>(pieces));
    const bool done = ParallelBands::run(pieces, 1, [&](int piece, int) {
        const qsizetype start = kept + filtered * qsizetype(piece) * rowsPerPiece;
        const qsizetype size = filtered * std::min(rowsPerPiece, count - piece * rowsPerPiece);
        const uchar* data = s.stream.data() + start;
        sums[size_t(piece)] = adler32(1L, data, uInt(size));
        return deflatePiece(data, size, std::min(kWindow, start), lastBand && piece == pieces - 1,
                            compressed[size_t(piece)]);
    });
    if (!done) {
        s.ok = false;
        return false;
    }
    for (int piece = 0; piece < pieces; ++piece) {
        const qsizetype size = filtered * std::min(rowsPerPiece, count - piece * rowsPerPiece);
        s.adler = adler32_combine(s.adler, sums[size_t(piece)], z_off_t(size));
        s.pending.append(compressed[size_t(piece)]);
    }
    // The window the next band's first piece is primed with.
    const qsizetype total = kept + filtered * count;
    const qsizetype window = std::min(kWindow, total);
    std::memmove(s.stream.data(), s.stream.data() + total - window, size_t(window));
    s.primedBytes = window;
    s.stream.resize(size_t(window));
    return s.flushChunks(false);
}

bool PngRowWriter::commit() {
    State& s = *d;
    if (!s.ok || s.next != s.height)
        return false;
    char sum[4];
    qToBigEndian<quint32>(quint32(s.adler), sum);
    s.pending.append(sum, 4);
    s.ok = s.flushChunks(true) && s.put(s.after) && s.put(IccEmbedding::pngChunkBytes("IEND", nullptr, 0));
    if (!s.ok)
        return false;
    // What QFile still buffers is written by flush; close then reports what the system says of the file.
    const bool flushed = s.file.flush();
    s.file.close();
    s.ok = flushed && s.file.error() == QFileDevice::NoError && s.staged.commit(durability());
    return s.ok;
}
