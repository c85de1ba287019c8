#include "CraftedImages.h"

#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace CraftedImages {

namespace {

// libjpeg's largest point transform for 8-bit samples.
constexpr int kLargestAl = 10;

QList<JpegScan> everyCoefficientRefined(int components) {
    QList<JpegScan> script;
    JpegScan dc;
    for (int c = 0; c < components; ++c)
        dc.components.append(c);
    script.append(dc);
    for (int c = 0; c < components; ++c) {
        for (int k = 1; k < 64; ++k) {
            JpegScan first;
            first.components = {c};
            first.Ss = first.Se = k;
            first.Al = kLargestAl;
            script.append(first);
            for (int a = kLargestAl; a > 0; --a) {
                JpegScan refine = first;
                refine.Ah = a;
                refine.Al = a - 1;
                script.append(refine);
            }
        }
    }
    return script;
}

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Deflates what it is given into the stream it keeps, handing out what comes out.
class Deflater {
public:
    explicit Deflater(int level) { deflateInit(&stream, level); }
    // Goes on at another level (what was put so far is flushed with the old one).
    QByteArray atLevel(int level) {
        QByteArray out;
        unsigned char buffer[64 * 1024];
        int result = Z_BUF_ERROR;
        do {
            stream.next_in = nullptr;
            stream.avail_in = 0;
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            result = deflateParams(&stream, level, Z_DEFAULT_STRATEGY);
            out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - stream.avail_out));
        } while (result == Z_BUF_ERROR);
        return out;
    }
    ~Deflater() { deflateEnd(&stream); }
    QByteArray put(const QByteArray& bytes, int flush) {
        QByteArray out;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = uInt(bytes.size());
        int result = Z_OK;
        do {
            unsigned char buffer[64 * 1024];
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        return out;
    }

private:
    z_stream stream{};
};

QByteArray deflatedZeros(Deflater& deflater, qint64 size) {
    QByteArray out;
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < size; done += zeros.size())
        out += deflater.put(zeros.left(qsizetype(qMin<qint64>(zeros.size(), size - done))), Z_NO_FLUSH);
    return out;
}

} // namespace

QByteArray compressJpeg(const JpegLayout& layout, const std::function<void(int y, unsigned char* samples)>& row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(layout.width);
    info.image_height = JDIMENSION(layout.height);
    info.input_components = layout.components;
    info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : layout.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (layout.components == 4) {
        jpeg_set_colorspace(&info, JCS_CMYK);
        info.write_Adobe_marker = FALSE;
    }
    jpeg_set_quality(&info, layout.quality, TRUE);
    if (layout.fullChroma)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (layout.progressive)
        jpeg_simple_progression(&info);
    std::vector<jpeg_scan_info> script;
    for (const JpegScan& scan : layout.script) {
        jpeg_scan_info s{};
        s.comps_in_scan = int(scan.components.size());
        for (int i = 0; i < s.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
            s.component_index[i] = scan.components.at(i);
        s.Ss = scan.Ss;
        s.Se = scan.Se;
        s.Ah = scan.Ah;
        s.Al = scan.Al;
        script.push_back(s);
    }
    if (!script.empty()) {
        info.scan_info = script.data();
        info.num_scans = int(script.size());
        // Huffman tables of their own for every scan.
        info.optimize_coding = TRUE;
    }
    jpeg_start_compress(&info, TRUE);
    if (!layout.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(layout.icc.constData()),
                               unsigned(layout.icc.size()));
    std::vector<unsigned char> samples(size_t(layout.width) * size_t(layout.components));
    while (info.next_scanline < info.image_height) {
        row(int(info.next_scanline), samples.data());
        JSAMPROW rows[] = {samples.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray file(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return file;
}

QByteArray jpeg(int width, int height, JpegColour colour, JpegScans scans, const RgbRow& row, const QByteArray& icc,
                int quality) {
    JpegLayout layout;
    layout.width = width;
    layout.height = height;
    layout.components = colour == JpegColour::Gray ? 1 : 3;
    layout.fullChroma = colour == JpegColour::Ycc444;
    layout.progressive = scans == JpegScans::Progressive;
    if (scans == JpegScans::EveryCoefficientRefined)
        layout.script = everyCoefficientRefined(layout.components);
    layout.quality = quality;
    layout.icc = icc;
    std::vector<unsigned char> rgb(size_t(width) * 3);
    return compressJpeg(layout, [&](int y, unsigned char* samples) {
        row(y, rgb.data());
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < layout.components; ++c)
                samples[x * layout.components + c] = rgb[size_t(x * 3 + c)];
        }
    });
}

QByteArray jpeg(const QImage& image, JpegColour colour, JpegScans scans, const QByteArray& icc) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return jpeg(
        rgb.width(), rgb.height(), colour, scans,
        [&](int y, unsigned char* out) { std::copy_n(rgb.constScanLine(y), rgb.width() * 3, out); }, icc);
}

QByteArray withFrameSize(const QByteArray& jpeg, int width, int height) {
    QByteArray file = jpeg;
    for (qsizetype i = 2; i + 9 < file.size();) {
        if (uchar(file[i]) != 0xFF)
            return {};
        const uchar marker = uchar(file[i + 1]);
        const int length = (uchar(file[i + 2]) << 8) | uchar(file[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            file[i + 5] = char(height >> 8);
            file[i + 6] = char(height & 0xFF);
            file[i + 7] = char(width >> 8);
            file[i + 8] = char(width & 0xFF);
            return file;
        }
        i += 2 + length;
    }
    return {};
}

RgbRow photoRows(int width, int height) {
    return [width, height](int y, unsigned char* rgb) {
        std::uint32_t seed = 2024u + std::uint32_t(y) * 7919u;
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            rgb[3 * x + 0] = uchar(qBound(0, 40 + int(qint64(x) * 180 / width) + n, 255));
            rgb[3 * x + 1] = uchar(qBound(0, 30 + int(qint64(y) * 200 / height) + n, 255));
            rgb[3 * x + 2] = uchar(qBound(0, ((x / 3 + y / 2) % 400) / 2 + n, 255));
        }
    };
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    const QByteArray typed = type + data;
    return be32(quint32(data.size())) + typed +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

QByteArray iccpData(const QByteArray& name, const QByteArray& icc) {
    Deflater deflater(Z_BEST_COMPRESSION);
    return name + QByteArray(2, '\0') + deflater.put(icc, Z_FINISH);
}

QByteArray iccpOfZeros(qint64 size) {
    Deflater deflater(Z_BEST_COMPRESSION);
    QByteArray data = QByteArray("zeros") + QByteArray(2, '\0') + deflatedZeros(deflater, size);
    return data + deflater.put(QByteArray(), Z_FINISH);
}

std::function<QByteArray(int y)> rgbGradientRows(int width, int height) {
    return [width, height](int y) {
        QByteArray row(qsizetype(width) * 3, '\0');
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = char(x * 255 / qMax(1, width - 1));
            row[3 * x + 1] = char(y * 255 / qMax(1, height - 1));
            row[3 * x + 2] = char((x + y) * 3);
        }
        return row;
    };
}

std::function<QByteArray(int y)> rgb16BlockRows(int width) {
    return [width](int y) {
        QByteArray row(qsizetype(width) * 6, '\0');
        for (int x = 0; x < width; ++x) {
            qToBigEndian(quint16(x / 64 * 601), row.data() + 6 * x);
            qToBigEndian(quint16(y / 64 * 1009), row.data() + 6 * x + 2);
            qToBigEndian(quint16(0x8081), row.data() + 6 * x + 4);
        }
        return row;
    };
}

QByteArray png(const Png& spec) {
    QByteArray file("\x89PNG\r\n\x1A\n", 8);
    QByteArray header = be32(quint32(spec.width)) + be32(quint32(spec.height));
    header += char(spec.bitDepth);
    header += char(spec.colourType);
    header += QByteArray(3, '\0');
    file += pngChunk("IHDR", header);
    for (const PngChunk& chunk : spec.beforeData)
        file += pngChunk(chunk.type, chunk.data);
    // The fastest level: a photograph of a hundred megapixels is written in seconds.
    Deflater deflater(Z_BEST_SPEED);
    QByteArray data;
    for (int y = 0; y < spec.height; ++y)
        data += deflater.put(QByteArray(1, '\0') + spec.row(y), Z_NO_FLUSH);
    // Zeros as small as zlib makes them, whatever the rows took.
    if (spec.trailingZeros > 0)
        data += deflater.atLevel(Z_BEST_COMPRESSION);
    if (spec.trailingInItsOwnChunks && spec.trailingZeros > 0) {
        file += pngChunk("IDAT", data + deflater.put(QByteArray(), Z_FULL_FLUSH));
        QByteArray trailing = pngChunk("IDAT", deflatedZeros(deflater, spec.trailingZeros));
        if (spec.trailingDamaged)
            trailing[trailing.size() - 1] = char(trailing.at(trailing.size() - 1) ^ 0x55);
        file += trailing + pngChunk("IDAT", deflater.put(QByteArray(), Z_FINISH));
    } else {
        data += deflatedZeros(deflater, spec.trailingZeros);
        file += pngChunk("IDAT", data + deflater.put(QByteArray(), Z_FINISH));
    }
    return file + pngChunk("IEND", QByteArray());
}

namespace {

// GIF's LZW: codes of growing width, least significant bit first, in sub-blocks of up to 255 bytes.
class LzwWriter {
public:
    explicit LzwWriter(int minimumCodeSize)
        : minimum(minimumCodeSize)
        , clear(1 << minimumCodeSize)
        , end(clear + 1) {
        reset();
        put(clear);
    }
    void add(int index) {
        if (prefix < 0) {
            prefix = index;
            return;
        }
        const quint32 key = quint32(prefix) << 8 | quint32(index);
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            return;
        }
        put(prefix);
        if (next < 4096) {
            table.emplace(key, next++);
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            put(clear);
            reset();
        }
        prefix = index;
    }
    QByteArray finish() {
        if (prefix >= 0)
            put(prefix);
        put(end);
        if (filled > 0)
            bytes += char(bits & 0xFF);
        QByteArray blocks;
        for (qsizetype at = 0; at < bytes.size(); at += 255) {
            const QByteArray block = bytes.mid(at, 255);
            blocks += char(block.size());
            blocks += block;
        }
        return blocks + QByteArray(1, '\0');
    }

private:
    void reset() {
        table.clear();
        next = end + 1;
        width = minimum + 1;
    }
    void put(int code) {
        bits |= quint32(code) << filled;
        filled += width;
        while (filled >= 8) {
            bytes += char(bits & 0xFF);
            bits >>= 8;
            filled -= 8;
        }
    }
    const int minimum;
    const int clear;
    const int end;
    std::unordered_map<quint32, int> table;
    int next = 0;
    int width = 0;
    int prefix = -1;
    quint32 bits = 0;
    int filled = 0;
    QByteArray bytes;
};

} // namespace

QByteArray gif(int width, int height, const QList<QRgb>& palette, const std::function<int(int x, int y)>& index) {
    int depth = 1;
    while ((1 << depth) < palette.size() && depth < 8)
        ++depth;
    const auto le16 = [](int v) { return QByteArray{1, char(v & 0xFF)} + QByteArray(1, char(v >> 8)); };
    QByteArray file("GIF89a");
    file += le16(width) + le16(height);
    file += char(0x80 | 0x70 | (depth - 1));
    file += QByteArray(2, '\0');
    for (int i = 0; i < (1 << depth); ++i) {
        const QRgb c = palette.value(i);
        file += char(qRed(c));
        file += char(qGreen(c));
        file += char(qBlue(c));
    }
    file += ',' + le16(0) + le16(0) + le16(width) + le16(height) + QByteArray(1, '\0');
    const int minimum = qMax(2, depth);
    file += char(minimum);
    LzwWriter lzw(minimum);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            lzw.add(index(x, y));
    }
    return file + lzw.finish() + ';';
}

} // namespace CraftedImages
