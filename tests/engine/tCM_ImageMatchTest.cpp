// The image conversion made ready once: the same pixels as the match's own whole-image conversion on either
// path, in bands on several threads, and what it refuses.

#include "ColorTestProfiles.h"
#include "IccTestSupport.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ImageMatchIF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace ColorTestProfiles;

namespace {

using ImageMatch = std::unique_ptr<tCM_ImageMatchIF>;

// Rows `first` to `first + rows - 1` of image, in place.
Image band(const tCM_ColorImageIF& image, int first, int rows) {
    return Image(tCM_ColorImageIF::createColorImage(const_cast<void*>(image.data(first, 0, 0)), image.width(), rows,
                                                    image.colorSpace(), image.bitsPerChannel(), image.channels(),
                                                    image.rowOffset(), image.columnOffset(), image.channelOffset()));
}

Image rgbImage(int width, int height) {
    Image image(tCM_ColorImageIF::createColorImage(width, height, CS::cs_RGB, 8, 4, 1, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                *static_cast<unsigned char*>(image->data(y, x, c)) =
                    static_cast<unsigned char>((x * (c + 1) * 37 + y * (3 - c) * 11) % 256);
    return image;
}

std::size_t bytes(const tCM_ColorImageIF& image) {
    return std::size_t(image.rowOffset()) * std::size_t(image.height());
}

} // namespace

TEST(ImageMatch, BandsOnThreadsGiveTheWholeImagesPixels) {
    // Both paths: a large image takes the integer one, a small one the float one.
    for (const int height : {64, 2}) {
        MatchIF m = matchOf(sRGB, fogra39, W::ri_Perceptual);
        Image src = rgbImage(96, height);
        Image whole(tCM_ColorImageIF::createColorImage(96, height, CS::cs_CMYK, 16, 4, 0, false));
        Image banded(tCM_ColorImageIF::createColorImage(96, height, CS::cs_CMYK, 16, 4, 0, false));
        ASSERT_TRUE(m->matchImage(*src, *whole, nullptr));
        ImageMatch ready(tCM_ImageMatchIF::createImageMatch(*m, *src, *banded, (long long)src->width() * height));
        ASSERT_TRUE(ready);
        std::vector<std::thread> threads;
        std::vector<char> ok(std::size_t(height), 0);
        for (int y = 0; y < height; ++y)
            threads.emplace_back([&, y] {
                Image from = band(*src, y, 1), to = band(*banded, y, 1);
                ok[std::size_t(y)] = ready->matchImage(*from, *to) ? 1 : 0;
            });
        for (std::thread& t : threads)
            t.join();
        for (char k : ok)
            ASSERT_TRUE(k);
        EXPECT_EQ(std::memcmp(whole->data(0), banded->data(0), bytes(*whole)), 0) << height << " rows";
    }
}

TEST(ImageMatch, RefusesWhatTheMatchCannotConvertThatWay) {
    Image src = rgbImage(8, 8);
    Image cmyk(tCM_ColorImageIF::createColorImage(8, 8, CS::cs_CMYK, 16, 4, 0, false));
    Image rgb(tCM_ColorImageIF::createColorImage(8, 8, CS::cs_RGB, 16, 3, 0, false));
    MatchIF compensated = matchOf(sRGB, fogra39, W::ri_RelativeColorimetricBPC);
    MatchIF empty(tCM_ColorMatchIF::createColorMatch());
    MatchIF plain = matchOf(sRGB, fogra39, W::ri_RelativeColorimetric);
    EXPECT_FALSE(ImageMatch(tCM_ImageMatchIF::createImageMatch(*compensated, *src, *cmyk, 64)));
    EXPECT_FALSE(ImageMatch(tCM_ImageMatchIF::createImageMatch(*empty, *src, *cmyk, 64)));
    EXPECT_FALSE(ImageMatch(tCM_ImageMatchIF::createImageMatch(*plain, *src, *rgb, 64)));
    ImageMatch ready(tCM_ImageMatchIF::createImageMatch(*plain, *src, *cmyk, 64));
    ASSERT_TRUE(ready);
    // Images laid out otherwise than those it was made for.
    Image packed(tCM_ColorImageIF::createColorImage(8, 8, CS::cs_RGB, 8, 3, 0, false));
    Image cmyk8(tCM_ColorImageIF::createColorImage(8, 8, CS::cs_CMYK, 8, 4, 0, false));
    EXPECT_FALSE(ready->matchImage(*packed, *cmyk));
    EXPECT_FALSE(ready->matchImage(*src, *cmyk8));
    Image shorter = band(*cmyk, 0, 4);
    EXPECT_FALSE(ready->matchImage(*src, *shorter));
    EXPECT_TRUE(ready->matchImage(*src, *cmyk));
}

TEST(ImageMatch, AMatchLcmsCannotBuildFailsOnEveryPath) {
    // An RGB profile whose tone curves are gone: it reads, but no transform can be built from it. A match builds
    // its floating-point transform only when asked, so the refusal must still show on every path, never as a
    // conversion that leaves its destination untouched.
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    for (cmsTagSignature trc : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        cmsWriteTag(h, trc, nullptr);
    Profile broken(CS::createProfile(IccTestSupport::takeProfileBytes(h)));
    Profile srgb(CS::createProfile(sRGB, false));
    ASSERT_TRUE(broken && srgb);
    MatchIF m(tCM_ColorMatchIF::createColorMatch(*broken, *srgb, W::ri_RelativeColorimetric,
                                                 tCM_ColorMatchIF::c_blackPointComp_auto,
                                                 tCM_ColorMatchIF::c_blackPointComp_auto));
    ASSERT_TRUE(m);
    rgbColor colour{0.5, 0.25, 0.75};
    EXPECT_FALSE(m->matchColors(&colour, 1));
    for (const int height : {64, 2}) {
        Image src = rgbImage(96, height);
        Image dst(tCM_ColorImageIF::createColorImage(96, height, CS::cs_RGB, 16, 3, 0, false));
        EXPECT_FALSE(ImageMatch(tCM_ImageMatchIF::createImageMatch(*m, *src, *dst, 96LL * height))) << height;
        EXPECT_FALSE(m->matchImage(*src, *dst, nullptr)) << height;
    }
}
