// The chained colour match: its steps in floating point with clipping in between, its table against the chain
// itself, its table filled from several threads, and what it refuses.

#include "ColorTestProfiles.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorMatchIF.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using namespace ColorTestProfiles;

namespace {

using Chain = std::unique_ptr<tCM_ColorChainIF>;

Chain chain(std::initializer_list<const tCM_ColorMatchIF*> matches) {
    std::vector<const tCM_ColorMatchIF*> list(matches);
    return Chain(tCM_ColorChainIF::createColorChain(list.data(), int(list.size())));
}

bool fill(tCM_ColorChainIF& c) {
    return c.fillTable(0, c.tableParts());
}

// An 8-bit RGB image holding every 8-bit value of each channel somewhere, and colours across the cube.
Image cubeImage(std::vector<std::array<int, 3>>& colours) {
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                colours.push_back({std::min(r + g % 4, 255), std::min(g + b % 3, 255), std::min(b + r % 2, 255)});
    for (int v = 0; v < 256; ++v)
        colours.push_back({v, 255 - v, (v * 7) % 256});
    Image image(tCM_ColorImageIF::createColorImage(int(colours.size()), 1, CS::cs_RGB, 8, 3, 0, false));
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c)
            *static_cast<unsigned char*>(image->data(0, int(i), c)) = static_cast<unsigned char>(colours[i][c]);
    return image;
}

} // namespace

TEST(ColorChain, StepsRunInFloatWithClippingBetween) {
    // Adobe RGB green leaves sRGB: the chain clips it to sRGB's green before ProPhoto RGB sees it, so it lands
    // where sRGB's own green does, and not where Adobe RGB's green would.
    MatchIF toSrgb = matchOf(adobeRGB, sRGB, W::ri_RelativeColorimetric);
    MatchIF toProPhoto = matchOf(sRGB, proPhoto, W::ri_RelativeColorimetric);
    Chain c = chain({toSrgb.get(), toProPhoto.get()});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->inputChannels(), 3);
    EXPECT_EQ(c->outputChannels(), 3);
    const float adobeGreen[3] = {0.0f, 1.0f, 0.0f};
    const float srgbGreen[3] = {0.0f, 1.0f, 0.0f};
    float viaChain[3], direct[3];
    ASSERT_TRUE(c->matchNormalized(adobeGreen, viaChain, 1));
    MatchIF srgbToProPhoto = matchOf(sRGB, proPhoto, W::ri_RelativeColorimetric);
    Chain one = chain({srgbToProPhoto.get()});
    ASSERT_TRUE(one->matchNormalized(srgbGreen, direct, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(viaChain[i], direct[i], 1e-4) << i;
    // Without the clip Adobe RGB's green would be far more saturated in ProPhoto RGB.
    MatchIF adobeToProPhoto = matchOf(adobeRGB, proPhoto, W::ri_RelativeColorimetric);
    Chain unclipped = chain({adobeToProPhoto.get()});
    float wide[3];
    ASSERT_TRUE(unclipped->matchNormalized(adobeGreen, wide, 1));
    EXPECT_GT(std::fabs(wide[0] - viaChain[0]) + std::fabs(wide[2] - viaChain[2]), 0.05);
}

TEST(ColorChain, TableAgreesWithTheChain) {
    // A proof through the FOGRA39 printer profile: RGB -> CMYK -> RGB.
    MatchIF toPrinter = matchOf(sRGB, fogra39, W::ri_Perceptual);
    MatchIF toDisplay = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
    Chain c = chain({toPrinter.get(), toDisplay.get()});
    ASSERT_TRUE(c);
    std::vector<std::array<int, 3>> colours;
    Image src = cubeImage(colours);
    Image dst(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    EXPECT_FALSE(c->matchImage(*src, *dst)) << "nothing is converted through a table not yet filled";
    ASSERT_TRUE(fill(*c));
    ASSERT_TRUE(c->matchImage(*src, *dst));
    std::vector<float> in, out(colours.size() * 3);
    for (const auto& colour : colours)
        for (int v : colour)
            in.push_back(float(v) / 255.0f);
    ASSERT_TRUE(c->matchNormalized(in.data(), out.data(), int(colours.size())));
    double sum = 0.0;
    int largest = 0;
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int ch = 0; ch < 3; ++ch) {
            const int exact = int(std::lround(out[i * 3 + ch] * 255.0f));
            const int d = std::abs(exact - *static_cast<unsigned char*>(dst->data(0, int(i), ch)));
            sum += d;
            largest = std::max(largest, d);
        }
    EXPECT_LT(sum / double(colours.size() * 3), 0.25);
    EXPECT_LE(largest, 4);

    // The same table gives 16-bit samples too, within the 8-bit rounding of each other.
    Image wide(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 16, 4, 0, false));
    std::memset(wide->data(0), 0x5a, std::size_t(wide->width()) * 8);
    ASSERT_TRUE(c->matchImage(*src, *wide));
    for (int x = 0; x < src->width(); x += 37) {
        std::uint16_t w = 0, extra = 1;
        std::memcpy(&w, wide->data(0, x, 1), 2);
        std::memcpy(&extra, wide->data(0, x, 3), 2);
        EXPECT_EQ((w * 255 + 32767) / 65535, *static_cast<unsigned char*>(dst->data(0, x, 1))) << x;
        EXPECT_EQ(extra, 0) << "a channel beyond the colorants is cleared";
    }
}

TEST(ColorChain, OneChannelTableHoldsEveryValue) {
    MatchIF toRgb = matchOf(gray, sRGB, W::ri_RelativeColorimetric);
    Chain c = chain({toRgb.get()});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tableParts(), 1);
    ASSERT_TRUE(fill(*c));
    Image src(tCM_ColorImageIF::createColorImage(256, 1, CS::cs_GRAY, 8, 1, 0, false));
    for (int v = 0; v < 256; ++v)
        *static_cast<unsigned char*>(src->data(0, v, 0)) = static_cast<unsigned char>(v);
    Image dst(tCM_ColorImageIF::createColorImage(256, 1, CS::cs_RGB, 8, 3, 0, false));
    ASSERT_TRUE(c->matchImage(*src, *dst));
    for (int v = 0; v < 256; ++v) {
        const float in = float(v) / 255.0f;
        float out[3];
        ASSERT_TRUE(c->matchNormalized(&in, out, 1));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(*static_cast<unsigned char*>(dst->data(0, v, ch)), int(std::lround(out[ch] * 255.0f)))
                << v << "/" << ch;
    }
}

TEST(ColorChain, PartsFilledOnSeveralThreadsGiveTheSameTable) {
    MatchIF toPrinter = matchOf(adobeRGB, fogra39, W::ri_RelativeColorimetric);
    MatchIF toDisplay = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
    Chain serial = chain({toPrinter.get(), toDisplay.get()});
    Chain parallel = chain({toPrinter.get(), toDisplay.get()});
    ASSERT_TRUE(serial && parallel);
    ASSERT_TRUE(fill(*serial));
    const int parts = parallel->tableParts();
    std::vector<std::thread> threads;
    std::vector<char> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const int first = parts * t / 4, last = parts * (t + 1) / 4;
            ok[std::size_t(t)] = parallel->fillTable(first, last - first) ? 1 : 0;
        });
    for (std::thread& t : threads)
        t.join();
    for (char k : ok)
        ASSERT_TRUE(k);
    std::vector<std::array<int, 3>> colours;
    Image src = cubeImage(colours);
    Image a(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    Image b(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    ASSERT_TRUE(serial->matchImage(*src, *a));
    ASSERT_TRUE(parallel->matchImage(*src, *b));
    EXPECT_EQ(std::memcmp(a->data(0), b->data(0), std::size_t(src->width()) * 3), 0);
    EXPECT_FALSE(parallel->fillTable(parts - 1, 2)) << "parts beyond the table";
}

TEST(ColorChain, RefusesWhatItCannotChain) {
    MatchIF toPrinter = matchOf(sRGB, fogra39, W::ri_RelativeColorimetric);
    MatchIF fromAdobe = matchOf(adobeRGB, sRGB, W::ri_RelativeColorimetric);
    MatchIF compensated = matchOf(sRGB, adobeRGB, W::ri_RelativeColorimetricBPC);
    MatchIF fromPrinter = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
    MatchIF empty(tCM_ColorMatchIF::createColorMatch());
    // CMYK output followed by an RGB input; black-point compensation; no profiles; a four-channel input.
    EXPECT_FALSE(chain({toPrinter.get(), fromAdobe.get()}));
    EXPECT_FALSE(chain({compensated.get()}));
    EXPECT_FALSE(chain({empty.get()}));
    EXPECT_FALSE(chain({fromPrinter.get()}));
    EXPECT_FALSE(tCM_ColorChainIF::createColorChain(nullptr, 1));

    // Images of another space or depth are refused.
    Chain c = chain({fromAdobe.get()});
    ASSERT_TRUE(c && fill(*c));
    Image rgb(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_RGB, 8, 3, 0, false));
    Image rgb16(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_RGB, 16, 3, 0, false));
    Image cmyk(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_CMYK, 8, 4, 0, false));
    EXPECT_FALSE(c->matchImage(*rgb16, *rgb));
    EXPECT_FALSE(c->matchImage(*rgb, *cmyk));
    EXPECT_TRUE(c->matchImage(*rgb, *rgb16));
}
