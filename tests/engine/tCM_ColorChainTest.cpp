// The chained colour match: its steps in floating point with clipping in between, its table against the chain
// itself (and, for a CMYK input, against LittleCMS's own 8-bit transform), its table filled from several threads,
// the tables it keeps for the next chain of the same steps, and what it refuses.

#include "ColorTestProfiles.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfile_MAX.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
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

// An 8-bit CMYK image holding every 8-bit value of each ink somewhere, and random inks.
Image inksImage(int randomInks) {
    const int width = 256 + randomInks;
    Image image(tCM_ColorImageIF::createColorImage(width, 1, CS::cs_CMYK, 8, 4, 0, false));
    std::mt19937 random(77);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) {
            const int v = x < 256 ? (x * (c + 1) * 37 + c * 64) % 256 : int(random() % 256);
            *static_cast<unsigned char*>(image->data(0, x, c)) = static_cast<unsigned char>(x < 256 && c == 0 ? x : v);
        }
    return image;
}

// The largest and the mean difference, in 8-bit levels, of the 8-bit RGB samples of image from the chain's own
// values of src.
struct Levels {
    double largest = 0.0, mean = 0.0;
};
Levels fromTheChain(const tCM_ColorChainIF& c, const tCM_ColorImageIF& src, const unsigned char* rgb) {
    const int n = src.width();
    std::vector<float> in, out(std::size_t(n) * 3);
    for (int x = 0; x < n; ++x)
        for (int ch = 0; ch < 4; ++ch)
            in.push_back(float(*static_cast<const unsigned char*>(src.data(0, x, ch))) / 255.0f);
    EXPECT_TRUE(c.matchNormalized(in.data(), out.data(), n));
    Levels l;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double d = std::fabs(double(rgb[i]) - double(out[i]) * 255.0);
        l.largest = std::max(l.largest, d);
        l.mean += d;
    }
    l.mean /= double(out.size());
    return l;
}

cmsHPROFILE handle(const tCM_ColorProfileIF* p) {
    return static_cast<const tCM_ColorProfile_MAX*>(p)->iccProfile();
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
    // CMYK output followed by an RGB input; black-point compensation; no profiles.
    EXPECT_FALSE(chain({toPrinter.get(), fromAdobe.get()}));
    EXPECT_FALSE(chain({compensated.get()}));
    EXPECT_FALSE(chain({empty.get()}));
    EXPECT_FALSE(tCM_ColorChainIF::createColorChain(nullptr, 1));
    // A CMYK chain takes only CMYK images.
    Chain inks = chain({fromPrinter.get()});
    ASSERT_TRUE(inks && fill(*inks));
    Image rgbOut(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_RGB, 8, 3, 0, false));
    Image cmyk16(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_CMYK, 16, 4, 0, false));
    EXPECT_FALSE(inks->matchImage(*rgbOut, *rgbOut));
    EXPECT_FALSE(inks->matchImage(*cmyk16, *rgbOut));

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

// A CMYK photograph's conversions, to the display and proofed through a press first: the table lies within the
// chain at least as closely as LittleCMS's own 8-bit transform of the same step does (which samples its own 17^4
// grid), and within a third of a level on average (rounding to 8 bits alone is a quarter).
TEST(ColorChain, AFourChannelTableIsWithinTheChainWhereLittleCmsIs) {
    MatchIF toDisplay = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
    MatchIF toPress = matchOf(fogra39, fogra39, W::ri_Perceptual);
    Image src = inksImage(20000);
    const int n = src->width();
    Image dst(tCM_ColorImageIF::createColorImage(n, 1, CS::cs_RGB, 8, 3, 0, false));

    Chain original = chain({toDisplay.get()});
    ASSERT_TRUE(original);
    EXPECT_EQ(original->inputChannels(), 4);
    ASSERT_TRUE(fill(*original));
    ASSERT_TRUE(original->matchImage(*src, *dst));
    const Levels table = fromTheChain(*original, *src, static_cast<const unsigned char*>(dst->data(0)));
    cmsHTRANSFORM own =
        cmsCreateTransform(handle(toDisplay->inputProfile()), TYPE_CMYK_8, handle(toDisplay->outputProfile()),
                           TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_TRUE(own);
    std::vector<unsigned char> viaLcms(std::size_t(n) * 3);
    cmsDoTransform(own, src->data(0), viaLcms.data(), cmsUInt32Number(n));
    cmsDeleteTransform(own);
    const Levels lcms = fromTheChain(*original, *src, viaLcms.data());
    std::printf("FOGRA39 -> sRGB: table mean %.3f largest %.2f; LittleCMS 8-bit mean %.3f largest %.2f\n", table.mean,
                table.largest, lcms.mean, lcms.largest);
    EXPECT_LE(table.mean, lcms.mean);
    EXPECT_LE(table.largest, lcms.largest + 1.0);
    EXPECT_LT(table.mean, 0.35);

    Chain proof = chain({toPress.get(), toDisplay.get()});
    ASSERT_TRUE(proof && fill(*proof));
    ASSERT_TRUE(proof->matchImage(*src, *dst));
    const Levels proofed = fromTheChain(*proof, *src, static_cast<const unsigned char*>(dst->data(0)));
    std::printf("FOGRA39 -> FOGRA39 -> sRGB: table mean %.3f largest %.2f\n", proofed.mean, proofed.largest);
    EXPECT_LT(proofed.mean, 0.35);
    EXPECT_LE(proofed.largest, lcms.largest);

    // Every 8-bit value of black between two grid points, at the top and at 0: the table meets the chain there.
    for (int x : {0, 255}) {
        const unsigned char* p = static_cast<const unsigned char*>(dst->data(0, x, 0));
        float in[4], out[3];
        for (int ch = 0; ch < 4; ++ch)
            in[ch] = float(*static_cast<const unsigned char*>(src->data(0, x, ch))) / 255.0f;
        ASSERT_TRUE(proof->matchNormalized(in, out, 1));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(p[ch], out[ch] * 255.0f, 1.0) << x << "/" << ch;
    }
}

// The table of a chain is kept for the next chain of the same steps: that one is made filled and converts alike;
// a chain of another intent, or of another white in one profile, is filled afresh. The cache is bounded: filling
// more kinds of chain than it keeps lets the least recently used go, and its bytes stay within its bound.
TEST(ColorChain, TablesAreKeptForTheSameStepsOnly) {
    tCM_ColorChainIF::forgetKeptTables();
    MatchIF toPress = matchOf(fogra39, fogra39, W::ri_Perceptual);
    MatchIF toDisplay = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
    Chain first = chain({toPress.get(), toDisplay.get()});
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isFilled());
    ASSERT_TRUE(fill(*first));
    EXPECT_TRUE(first->isFilled());
    EXPECT_EQ(tCM_ColorChainIF::keptTableCount(), 1u);

    Image src = inksImage(4000);
    Image a(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    Image b(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    ASSERT_TRUE(first->matchImage(*src, *a));
    {
        // New matches of the same profiles, as the next conversion makes them.
        MatchIF press = matchOf(fogra39, fogra39, W::ri_Perceptual);
        MatchIF display = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
        Chain again = chain({press.get(), display.get()});
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->isFilled()) << "the same steps find the table filled";
        ASSERT_TRUE(again->matchImage(*src, *b));
        EXPECT_EQ(std::memcmp(a->data(0), b->data(0), std::size_t(src->width()) * 3), 0);
    }
    {
        MatchIF press = matchOf(fogra39, fogra39, W::ri_RelativeColorimetric);
        MatchIF display = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
        Chain otherIntent = chain({press.get(), display.get()});
        ASSERT_TRUE(otherIntent);
        EXPECT_FALSE(otherIntent->isFilled()) << "another intent is another table";
        MatchIF white = matchOf(fogra39, fogra39, W::ri_Perceptual);
        ASSERT_TRUE(white->setOutputXYZTag(CS::tag_wtpt, {0.96422, 1.0, 0.82521}));
        Chain otherWhite = chain({white.get(), display.get()});
        ASSERT_TRUE(otherWhite);
        EXPECT_FALSE(otherWhite->isFilled()) << "a profile with another white is another profile";
        Chain fewer = chain({display.get()});
        ASSERT_TRUE(fewer);
        EXPECT_FALSE(fewer->isFilled()) << "the display step alone is another chain";
    }

    // Gray chains of as many whites as the cache keeps and more: each a kind of its own.
    std::vector<MatchIF> grays;
    std::size_t bytes = 0;
    for (int i = 0; i < 40; ++i) {
        grays.push_back(matchOf(gray, sRGB, W::ri_RelativeColorimetric));
        ASSERT_TRUE(grays.back()->setOutputXYZTag(CS::tag_wtpt, {0.9 + i * 0.001, 1.0, 0.8}));
        Chain g = chain({grays.back().get()});
        ASSERT_TRUE(g && !g->isFilled() && fill(*g)) << i;
        const std::size_t kept = tCM_ColorChainIF::keptTableCount(&bytes);
        EXPECT_LE(kept, 16u);
        EXPECT_LE(bytes, std::size_t(32) << 20);
    }
    Chain latest = chain({grays.back().get()});
    Chain oldest = chain({grays.front().get()});
    EXPECT_TRUE(latest && latest->isFilled()) << "the most recent kind is kept";
    EXPECT_TRUE(oldest && !oldest->isFilled()) << "the least recently used kind went";
    MatchIF press = matchOf(fogra39, fogra39, W::ri_Perceptual);
    Chain pushedOut = chain({press.get(), toDisplay.get()});
    EXPECT_TRUE(pushedOut && !pushedOut->isFilled());

    tCM_ColorChainIF::forgetKeptTables();
    EXPECT_EQ(tCM_ColorChainIF::keptTableCount(&bytes), 0u);
    EXPECT_EQ(bytes, 0u);
    // A chain holding a table it found keeps converting after the cache let it go.
    ASSERT_TRUE(first->matchImage(*src, *b));
    EXPECT_EQ(std::memcmp(a->data(0), b->data(0), std::size_t(src->width()) * 3), 0);
}

// Several conversions of the same steps at once, on their own threads, each making its chain and filling it:
// every one converts alike, whichever filled the table that was kept.
TEST(ColorChain, ChainsOfTheSameStepsOnSeveralThreadsConvertAlike) {
    tCM_ColorChainIF::forgetKeptTables();
    Image src = inksImage(2000);
    constexpr int cThreads = 6;
    std::vector<Image> results;
    for (int t = 0; t < cThreads; ++t)
        results.emplace_back(tCM_ColorImageIF::createColorImage(src->width(), 1, CS::cs_RGB, 8, 3, 0, false));
    std::vector<char> ok(cThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                MatchIF press = matchOf(fogra39, fogra39, round == 1 ? W::ri_Saturation : W::ri_Perceptual);
                MatchIF display = matchOf(fogra39, sRGB, W::ri_RelativeColorimetric);
                Chain c = chain({press.get(), display.get()});
                if (!c || !c->fillTable(0, c->tableParts()))
                    return;
                if (round != 1 && !c->matchImage(*src, *results[std::size_t(t)]))
                    return;
            }
            ok[std::size_t(t)] = 1;
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < cThreads; ++t) {
        ASSERT_TRUE(ok[std::size_t(t)]) << t;
        EXPECT_EQ(std::memcmp(results[0]->data(0), results[std::size_t(t)]->data(0), std::size_t(src->width()) * 3), 0)
            << t;
    }
}
