// HEIC pictures are decoded through libde265 with a worker thread a core for large pictures, where libheif's own
// plugin starts one: the samples must be those of libheif's own decoder, whatever the coding, and no worker is
// started for the tiles of a grid, which libheif decodes side by side already.
#include "CraftedHeif.h"
#include "ImageFixtures.h"
#include "heic/HeicImageReader.h"
#include "heic/HeifFileReader.h"
#include "heic/ThreadedHevcDecoder.h"

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The primary picture decoded by the decoder of that id into libheif's interleaved RGB (RGBA with alpha, 16 bits a
// sample beyond 8), and into the planes libheif converts every picture into: every byte of both, in order. With
// addedThreads, the most threads that ran beside those of the process before the decode, the watcher's included.
// With tilesOnTheCallingThread, libheif decodes a grid's tiles one after another on the calling thread.
QByteArray decoded(const QByteArray& file, const char* decoderId, int* addedThreads = nullptr,
                   bool tilesOnTheCallingThread = false) {
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (tilesOnTheCallingThread)
        heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_memory_without_copy(context.get(), file.constData(), size_t(file.size()), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const heif_chroma interleaved =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->decoder_id = decoderId;
    std::atomic<bool> done{false};
    const int start = threadCount();
    int most = start;
    std::thread watcher;
    if (addedThreads)
        watcher = std::thread([&] {
            while (!done) {
                most = std::max(most, threadCount());
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    QByteArray bytes;
    for (const auto& [colorspace, chroma] :
         {std::pair{heif_colorspace_RGB, interleaved}, std::pair{heif_colorspace_undefined, heif_chroma_undefined}}) {
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, colorspace, chroma, options).code != heif_error_Ok || !image) {
            bytes.clear();
            break;
        }
        for (const heif_channel channel : {heif_channel_interleaved, heif_channel_R, heif_channel_G, heif_channel_B,
                                           heif_channel_Y, heif_channel_Alpha}) {
            if (!heif_image_has_channel(image, channel))
                continue;
            int stride = 0;
            const uint8_t* plane = heif_image_get_plane_readonly(image, channel, &stride);
            const int rowBytes =
                heif_image_get_width(image, channel) * ((heif_image_get_bits_per_pixel(image, channel) + 7) / 8);
            for (int y = 0; y < heif_image_get_height(image, channel); ++y)
                bytes.append(reinterpret_cast<const char*>(plane) + qsizetype(y) * stride, rowBytes);
        }
        heif_image_release(image);
    }
    done = true;
    if (watcher.joinable())
        watcher.join();
    if (addedThreads)
        *addedThreads = most - start;
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    return bytes;
}

QByteArray grid(int side, int tileSide) {
    CraftedHeif::Grid spec;
    spec.rows = spec.columns = side;
    spec.width = spec.height = quint32(side * tileSide);
    for (int i = 0; i < side * side; ++i) {
        spec.tiles.append(CraftedHeif::encode(ImageFixtures::photo(tileSide, tileSide).mirrored(i % 2, i / 2 % 2)));
        spec.cells.append(i);
    }
    return CraftedHeif::grid(spec);
}

struct Outcome {
    QSize size;
    QString message;
};

// The primary picture of the file decoded through libheif directly, as read through the file reader, under an
// admission of that size: what the boxes say is never looked at.
Outcome decodedUnder(const QString& path, const QSize& admitted) {
    HeifFileReader reader(path);
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_image_handle* handle = nullptr;
    if (!reader.open() ||
        heif_context_read_from_reader(context.get(), &HeifFileReader::callbacks, &reader, nullptr).code !=
            heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {{}, QStringLiteral("unreadable")};
    const HeifFileReader::Decode decode(reader, admitted, 4);
    heif_image* image = nullptr;
    const heif_error error =
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    Outcome outcome{{}, QString::fromUtf8(error.message)};
    if (error.code == heif_error_Ok && image)
        outcome.size = QSize(heif_image_get_width(image, heif_channel_interleaved),
                             heif_image_get_height(image, heif_channel_interleaved));
    heif_image_release(image);
    heif_image_handle_release(handle);
    return outcome;
}

// A picture large enough for workers (2048 x 1536), coded once for every test.
const QByteArray& largePicture() {
    static const QByteArray file = CraftedHeif::picture(ImageFixtures::photo(2048, 1536), {});
    return file;
}

} // namespace

TEST(HeicDecoding, TheThreadedDecoderComesFirstAndGivesLibheifsOwnDecodersSamples) {
    ThreadedHevcDecoder::install();
    const heif_decoder_descriptor* first = nullptr;
    ASSERT_EQ(heif_get_decoder_descriptors(heif_compression_HEVC, &first, 1), 1);
    EXPECT_STREQ(heif_decoder_descriptor_get_id_name(first), ThreadedHevcDecoder::id);

    const QImage small = ImageFixtures::photo(640, 480);
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"a large picture of 8 bits", largePicture()},
        {"10 bits", CraftedHeif::picture(ImageFixtures::photo(2048, 1536), {10, false, false})},
        {"monochrome", CraftedHeif::picture(small, {8, false, true})},
        {"with alpha", CraftedHeif::picture(small, {8, true, false})},
        {"a grid of tiles", grid(3, 256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        const QByteArray ours = decoded(c.file, ThreadedHevcDecoder::id);
        ASSERT_FALSE(ours.isEmpty());
        EXPECT_TRUE(ours == decoded(c.file, ThreadedHevcDecoder::libheifOwnId));
    }

    // Several decodes at once, each with its own workers, give the same samples.
    const QByteArray& file = largePicture();
    const QByteArray alone = decoded(file, ThreadedHevcDecoder::id);
    std::vector<QByteArray> together(4);
    std::vector<std::thread> threads;
    for (QByteArray& result : together)
        threads.emplace_back([&] { result = decoded(file, ThreadedHevcDecoder::id); });
    for (std::thread& t : threads)
        t.join();
    for (const QByteArray& result : together)
        EXPECT_TRUE(result == alone);
}

// A large picture is decoded by workers of its own; a grid's tiles start none. libheif's own tile threads are kept
// out of the count: one that has handed over its tile may still be ending while the next starts, so their number
// at a moment is not bounded.
TEST(HeicDecoding, WorkersDecodeLargePicturesNotTheTilesOfAGrid) {
    ThreadedHevcDecoder::install();
    const int workers = ThreadedHevcDecoder::workerThreads();
    // Coded first: the encoder's own threads are not the decoder's.
    const QByteArray& picture = largePicture();
    const QByteArray tiles = grid(4, 256);
    int added = 0;
    ASSERT_FALSE(decoded(picture, nullptr, &added).isEmpty());
    // The watcher and the workers.
    EXPECT_GE(added, 1 + workers);
    ASSERT_FALSE(decoded(tiles, nullptr, &added, true).isEmpty());
    // The watcher alone.
    EXPECT_EQ(added, 1);
}

// A file whose boxes hold but whose coded slices are blanked codes no picture: the decoder says so, and both reading
// roads give their failure value, never an empty image as if it were one.
TEST(HeicDecoding, AStreamThatCodesNoPictureFails) {
    ThreadedHevcDecoder::install();
    QByteArray file = largePicture();
    const qsizetype box = file.indexOf("mdat");
    ASSERT_GT(box, 4);
    // The first slice's length stays; everything after it is zero.
    for (qsizetype at = box + 8; at < file.size(); ++at)
        file[at] = 0;
    EXPECT_TRUE(decoded(file, ThreadedHevcDecoder::id).isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("blank.heic"));
    ASSERT_TRUE(ImageFixtures::writeBytes(path, file));
    EXPECT_TRUE(HeicImageReader::read(path).isNull());
    EXPECT_TRUE(HeicImageReader::readFitting(path, QSize(320, 240)).isNull());
}

// libheif hands the decoder only the data, never the size its item declares: whatever the boxes say, a decode is held
// to the largest picture its read admitted. A parameter set that codes more is refused before libde265 is given it,
// whether it comes in the configuration or in the data, on the calling thread and on the threads libheif decodes a
// grid's tiles on, which learn the read's admission through its file reader.
TEST(HeicDecoding, ADecodeIsHeldToThePictureItsReadAdmitted) {
    ThreadedHevcDecoder::install();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CraftedHeif::Tile small = CraftedHeif::encode(ImageFixtures::solid(64, 64, qRgb(20, 40, 60)));
    const CraftedHeif::Tile large = CraftedHeif::encode(ImageFixtures::solid(1024, 1024, qRgb(20, 40, 60)));
    CraftedHeif::Tile declaredSmall = large;
    declaredSmall.width = declaredSmall.height = 64;
    CraftedHeif::Grid grid;
    grid.rows = grid.columns = 2;
    grid.width = grid.height = 128;
    grid.tiles = {small, small, small, declaredSmall};
    grid.cells = {0, 1, 2, 3};
    const struct {
        const char* name;
        QByteArray file;
        QSize decoded; // under an admission of the large picture
    } cases[] = {
        {"its configuration codes more", CraftedHeif::manyItems(declaredSmall, 1), {1024, 1024}},
        {"its data bring a parameter set that codes more",
         CraftedHeif::manyItems(CraftedHeif::withParametersInData(large, small), 1),
         {1024, 1024}},
        {"a tile of a grid codes more", CraftedHeif::grid(grid), {128, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("crafted.heic"));
        ASSERT_TRUE(ImageFixtures::writeBytes(path, c.file));
        const Outcome refused = decodedUnder(path, QSize(64, 64));
        EXPECT_FALSE(refused.size.isValid());
        EXPECT_TRUE(refused.message.contains(QLatin1String("A sequence parameter set codes a picture of 1024 x 1024 "
                                                           "pixels, larger than the 64 x 64 the file declares")))
            << qPrintable(refused.message);
        const Outcome admitted = decodedUnder(path, QSize(1024, 1024));
        EXPECT_EQ(admitted.size, c.decoded) << qPrintable(admitted.message);
    }
}
