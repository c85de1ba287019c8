// What libheif decodes of a HEIC file is what its boxes were admitted for. Each crafted file below is made from a small
// honest picture and declares a small image, while libheif 1.15 would decode far more for it: a 1 x 1 grid, an
// overlay or an identity item whose one input is a picture of 16000 x 16000; a grid of a 16000 x 16000 canvas inside
// a grid or an overlay, or as the alpha image or the thumbnail image of a small picture; a grid whose tiles begin with
// an extent of no bytes before the data they all share; an honest-looking grid of 12288 x 12288 whose canvas libheif
// builds at three bytes a pixel; a picture coded in AV1 whose sequence header allows 16384 x 16384; an overlay or an
// identity item made of an item the file does not hold, whose decode stops the program. Every road refuses each at
// once, saying why, within a few megabytes; honest files of each shape open on every road.
#include "CraftedHeif.h"
#include "HeicRoads.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ReadingBudget.h"
#include "heic/HeicImageReader.h"
#include "heic/HeifBoxes.h"
#include "heic/HeifFileReader.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <memory>

namespace {

using CraftedHeif::Derivation;
using CraftedHeif::Nesting;

const CraftedHeif::Tile& small() {
    static const CraftedHeif::Tile tile = CraftedHeif::encode(ImageFixtures::photo(64, 64));
    return tile;
}

// The small picture's coding made to allocate side x side: a few bytes more.
CraftedHeif::Tile large(int side) {
    return CraftedHeif::withCodedSize(small(), side, side);
}

const CraftedHeif::Av1Picture& smallAv1() {
    static const CraftedHeif::Av1Picture picture = CraftedHeif::encodeAv1(ImageFixtures::photo(64, 64));
    return picture;
}

class HeicDecodedAsAdmitted : public HeicRoads {};

struct Crafted {
    const char* name;
    QByteArray (*make)();
    const char* reason;
};

const Crafted kCrafted[] = {
    {"a-1x1-grid-of-a-16000-picture", [] { return CraftedHeif::derivedOf(Derivation::Grid, large(16000), 64); },
     "Its grid 1 of 64 x 64 pixels is made of a picture of 16000 x 16000."},
    {"an-overlay-of-a-16000-picture", [] { return CraftedHeif::derivedOf(Derivation::Overlay, large(16000), 64); },
     "Its overlay 1 of 64 x 64 pixels is drawn from a picture of 16000 x 16000."},
    {"an-identity-of-a-16000-picture", [] { return CraftedHeif::derivedOf(Derivation::Identity, large(16000), 64); },
     "Its picture 1 declares 64 x 64 pixels and shows a picture of 16000 x 16000."},
    // libheif 1.15 stops the whole program if it decodes these, whatever their sizes.
    {"an-overlay-of-an-item-it-does-not-hold",
     [] { return CraftedHeif::derivedOf(Derivation::Overlay, small(), 64, 7); }, "Its picture 7 is none of its items."},
    {"an-identity-of-an-item-it-does-not-hold",
     [] { return CraftedHeif::derivedOf(Derivation::Identity, small(), 64, 7); },
     "Its picture 7 is none of its items."},
    // libheif 1.15 stops the whole program if it decodes these, whatever their sizes.
    {"an-overlay-of-an-item-it-does-not-hold",
     [] { return CraftedHeif::derivedOf(Derivation::Overlay, small(), 64, 7); }, "Its picture 7 is none of its items."},
    {"an-identity-of-an-item-it-does-not-hold",
     [] { return CraftedHeif::derivedOf(Derivation::Identity, small(), 64, 7); },
     "Its picture 7 is none of its items."},
    {"a-grid-inside-a-grid", [] { return CraftedHeif::withHiddenGrid(Nesting::GridInGrid, small(), 16000); },
     "Its grid 10 makes a canvas of 16000 x 16000 pixels where it declares 64 x 64."},
    {"an-overlay-of-a-grid", [] { return CraftedHeif::withHiddenGrid(Nesting::OverlayOfGrid, small(), 16000); },
     "Its grid 10 makes a canvas of 16000 x 16000 pixels where it declares 64 x 64."},
    {"an-alpha-image-that-is-a-grid", [] { return CraftedHeif::withHiddenGrid(Nesting::AlphaImage, small(), 16000); },
     "Its grid 10 makes a canvas of 16000 x 16000 pixels where it declares 64 x 64."},
    {"a-thumbnail-that-is-a-grid", [] { return CraftedHeif::withHiddenGrid(Nesting::Thumbnail, small(), 16000); },
     "Its grid 10 makes a canvas of 16000 x 16000 pixels where it declares 320 x 240."},
    {"tiles-behind-empty-extents", [] { return CraftedHeif::gridOverSharedData(large(4096), 3, true); },
     "The tiles of its grid share their data."},
    {"an-honest-looking-12288-grid",
     [] {
         return CraftedHeif::gridOfCopies(CraftedHeif::encode(ImageFixtures::solid(512, 512, qRgb(90, 120, 150))),
                                          12288, 12288);
     },
     "Decoding the file would take more than the 448 MB of working memory one image may use."},
    {"av1-16384-in-its-data",
     [] {
         return CraftedHeif::av1File(CraftedHeif::withAv1Sizes(smallAv1(), {}, {16384, 16384}), {64, 64});
     },
     "Its picture 1 is coded at 16384 x 16384 pixels, larger than the 64 x 64 it declares."},
    {"av1-16384-in-its-configuration",
     [] {
         return CraftedHeif::av1File(CraftedHeif::withAv1Sizes(smallAv1(), {16384, 16384}, {}), {64, 64});
     },
     "Its picture 1 is coded at 16384 x 16384 pixels, larger than the 64 x 64 it declares."},
};

TEST_F(HeicDecodedAsAdmitted, CraftedFilesFailAtOnceOnEveryRoadSayingWhy) {
    for (const Crafted& c : kCrafted) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.make());
        ASSERT_FALSE(path.isEmpty());
        expectRefused(path, c.reason);
    }
}

// The same shapes made honestly open on every road: each derived item gives the picture it declares, and the
// catalogue's share covers what its decode holds.
TEST_F(HeicDecodedAsAdmitted, HonestFilesOfEachShapeOpenOnEveryRoad) {
    const struct {
        const char* name;
        QByteArray file;
        QSize size;
    } controls[] = {
        {"a-1x1-grid", CraftedHeif::derivedOf(Derivation::Grid, small(), 64), {64, 64}},
        {"an-overlay", CraftedHeif::derivedOf(Derivation::Overlay, small(), 64), {64, 64}},
        {"an-identity", CraftedHeif::derivedOf(Derivation::Identity, small(), 64), {64, 64}},
        {"a-grid-inside-a-grid", CraftedHeif::withHiddenGrid(Nesting::GridInGrid, small(), 128, 128), {128, 128}},
        {"an-overlay-of-a-grid", CraftedHeif::withHiddenGrid(Nesting::OverlayOfGrid, small(), 128, 128), {128, 128}},
        {"an-alpha-grid", CraftedHeif::withHiddenGrid(Nesting::AlphaImage, small(), 128, 128), {128, 128}},
        {"a-grid-of-copies", CraftedHeif::gridOfCopies(small(), 320, 192), {320, 192}},
        {"av1", CraftedHeif::av1File(smallAv1(), {64, 64}), {64, 64}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.file);
        ASSERT_FALSE(path.isEmpty());
        expectOpens(path, c.size);
    }
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};

// Whatever the boxes said, each decoder refuses what the read did not admit: a picture larger than admitted, or one
// more than admitted, before it decodes it; libheif is driven here directly, past the boxes' checks.
TEST_F(HeicDecodedAsAdmitted, TheDecodersRefuseWhatWasNotAdmitted) {
    HeicImageReader::read(write("install", CraftedHeif::manyItems(small(), 1))); // installs the decoders
    const CraftedHeif::Tile hevc = CraftedHeif::encode(ImageFixtures::photo(256, 256));
    const CraftedHeif::Av1Picture av1 = CraftedHeif::encodeAv1(ImageFixtures::photo(256, 256));
    const struct {
        const char* name;
        QByteArray file;
        QSize admitted;
        int pictures;
        const char* refusal; // empty: decoded
    } cases[] = {
        {"hevc as admitted", CraftedHeif::manyItems(hevc, 1), {256, 256}, 1, ""},
        {"hevc larger",
         CraftedHeif::manyItems(hevc, 1),
         {128, 128},
         1,
         "A sequence parameter set codes a picture of 256 x 256 pixels, larger than the 128 x 128 the file declares"},
        {"a grid of more pictures",
         CraftedHeif::photoGrid(128, 128, 64),
         {64, 64},
         3,
         "A picture beyond the 3 the file declares"},
        {"av1 as admitted", CraftedHeif::av1File(av1, {256, 256}), {256, 256}, 1, ""},
        {"av1 larger",
         CraftedHeif::av1File(av1, {256, 256}),
         {128, 128},
         1,
         "A sequence header allows frames of 256 x 256 pixels, larger than the 128 x 128 the file declares"},
        {"av1 one too many",
         CraftedHeif::av1File(smallAv1(), {64, 64}),
         {64, 64},
         0,
         "A picture beyond the 0 the file declares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("direct", c.file);
        HeifFileReader reader(path);
        std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
        heif_image_handle* handle = nullptr;
        ASSERT_TRUE(reader.open());
        ASSERT_EQ(heif_context_read_from_reader(context.get(), &HeifFileReader::callbacks, &reader, nullptr).code,
                  heif_error_Ok);
        ASSERT_EQ(heif_context_get_primary_image_handle(context.get(), &handle).code, heif_error_Ok);
        heif_image* image = nullptr;
        heif_error error{};
        {
            const HeifFileReader::Decode decode(reader, c.admitted, c.pictures);
            error = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
        }
        if (*c.refusal == '\0') {
            EXPECT_EQ(error.code, heif_error_Ok) << error.message;
            EXPECT_TRUE(image);
        } else {
            EXPECT_FALSE(image);
            EXPECT_TRUE(QString::fromUtf8(error.message).contains(QLatin1String(c.refusal))) << error.message;
        }
        heif_image_release(image);
        heif_image_handle_release(handle);
    }
}

} // namespace
