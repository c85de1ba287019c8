// A CMYK photograph's two halves through the road (its inks read in place, one table for the whole chain), held
// against the same steps in double precision through LittleCMS (clipped after each step, rounded once), on sRGB,
// Adobe RGB and Display P3 displays, to its own press and to another with every intent: no further from them than
// LittleCMS's own 8-bit conversions of the same steps (8-bit inks, 16-bit press values between the steps, 8-bit
// display values, lcms2's own precalculated grids). And the road's second conversion of the same steps, through
// the table it kept, is the first one to the bit.

#include "ColorRoad.h"
#include "ColorRoadPlan.h"
#include "ProofChainOracle.h"
#include "ProofRoadFixture.h"
#include "tCM_ColorChainIF.h"

#include <cstdio>
#include <cstring>

namespace {

struct Display {
    const char* name;
    ProfileData record;
};

struct Intent {
    RenderingIntent intent;
    cmsUInt32Number icc;
};
const Intent cIntents[] = {{RenderingIntent::Perceptual, INTENT_PERCEPTUAL},
                           {RenderingIntent::Saturation, INTENT_SATURATION},
                           {RenderingIntent::AbsoluteColorimetric, INTENT_ABSOLUTE_COLORIMETRIC},
                           {RenderingIntent::RelativeColorimetric, INTENT_RELATIVE_COLORIMETRIC}};

// Colour differences of one half from the double-precision chain, CIEDE2000 on the display.
struct Differences {
    double mean = 0.0, p99 = 0.0, max = 0.0;
};

class CmykSourceAccuracy : public ProofRoadFixture {
protected:
    static std::vector<Display> displays() {
        ProfileData adobe = ImageFixtures::fileProfile(ImageFixtures::adobeProfilePath());
        return {{"sRGB", builtIn(BuiltInProfile::SRgb)},
                {"Adobe RGB", adobe},
                {"Display P3", builtIn(BuiltInProfile::DisplayP3)}};
    }

    // 25,600 colours across the ink cube: cyan and magenta in 16 steps, yellow and black in 10, the paper, the
    // solids, their overprints and the rich blacks among them; as the road carries inks, a byte each in memory
    // order of a 32-bit pixel.
    static QImage inkCube() {
        QImage image(160, 160, QImage::Format_RGB32);
        int i = 0;
        for (int c = 0; c < 16; ++c)
            for (int m = 0; m < 16; ++m)
                for (int y = 0; y < 10; ++y)
                    for (int k = 0; k < 10; ++k, ++i) {
                        uchar* p = image.scanLine(i / 160) + 4 * (i % 160);
                        p[0] = uchar(c * 17);
                        p[1] = uchar(m * 17);
                        p[2] = uchar(y * 255 / 9);
                        p[3] = uchar(k * 255 / 9);
                    }
        return image;
    }
    static std::vector<double> inkValues(const QImage& inks) {
        std::vector<double> v;
        for (int y = 0; y < inks.height(); ++y)
            for (int x = 0; x < inks.width(); ++x)
                for (int c = 0; c < 4; ++c)
                    v.push_back(inks.constScanLine(y)[4 * x + c] / 255.0);
        return v;
    }

    // The road's half: the proof to target with the intent, or without a target the original half.
    static QImage road(const QImage& inks, const tCM_ColorProfileIF& source, const tCM_ColorProfileIF* target,
                       RenderingIntent intent, const tCM_ColorProfileIF& display) {
        QImage image = inks;
        const ColorRoadPlan plan = ColorRoadPlan::proof(source, nullptr, target, intent, &display);
        EXPECT_TRUE(ColorRoad::run(image, nullptr, plan, false, 0, nullptr, {}));
        return image;
    }

    // The road's steps as the oracle takes them: to the target with the intent (its white D50 unless absolute),
    // then to the display relative colorimetric (its white D50).
    static std::vector<ProofChainOracle::Step> steps(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF* target,
                                                     const Intent& intent, const tCM_ColorProfileIF& display) {
        if (!target)
            return {{handle(source), handle(display), INTENT_RELATIVE_COLORIMETRIC, true}};
        return {{handle(source), handle(*target), intent.icc, intent.intent != RenderingIntent::AbsoluteColorimetric},
                {handle(*target), handle(display), INTENT_RELATIVE_COLORIMETRIC, true}};
    }

    // LittleCMS's own 8-bit conversion of the same steps: its optimised transforms of the same profile copies,
    // 16-bit press values between them.
    static std::vector<unsigned char> lcms8(const std::vector<ProofChainOracle::Step>& chain, const QImage& inks) {
        const int n = inks.width() * inks.height();
        std::vector<unsigned char> in(std::size_t(n) * 4);
        for (int y = 0; y < inks.height(); ++y)
            std::memcpy(in.data() + std::size_t(y) * inks.width() * 4, inks.constScanLine(y),
                        std::size_t(inks.width()) * 4);
        std::vector<std::uint16_t> middle(std::size_t(n) * 4);
        std::vector<unsigned char> out(std::size_t(n) * 3);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            cmsHPROFILE from = ProofChainOracle::copyOf(chain[i].from, false);
            cmsHPROFILE to = ProofChainOracle::copyOf(chain[i].to, chain[i].forceD50White);
            const bool first = i == 0, last = i + 1 == chain.size();
            cmsHTRANSFORM t = cmsCreateTransform(from, first ? TYPE_CMYK_8 : TYPE_CMYK_16, to,
                                                 last ? TYPE_RGB_8 : TYPE_CMYK_16, chain[i].intent, cmsFLAGS_NOCACHE);
            cmsCloseProfile(from);
            cmsCloseProfile(to);
            EXPECT_TRUE(t);
            if (!t)
                return {};
            const void* src = first ? static_cast<const void*>(in.data()) : middle.data();
            void* dst = last ? static_cast<void*>(out.data()) : middle.data();
            cmsDoTransform(t, src, dst, cmsUInt32Number(n));
            cmsDeleteTransform(t);
        }
        return out;
    }

    static Differences differences(const tCM_ColorProfileIF& display, const std::vector<double>& oracle,
                                   const std::function<const unsigned char*(int)>& rgbOf, int n) {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = cmsCreateTransform(handle(display), TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        std::vector<double> dE;
        for (int i = 0; i < n; ++i) {
            const unsigned char* p = rgbOf(i);
            double rgb[2][3];
            for (int c = 0; c < 3; ++c) {
                rgb[0][c] = p[c] / 255.0;
                rgb[1][c] = std::floor(oracle[std::size_t(i) * 3 + c] * 255.0 + 0.5) / 255.0;
            }
            cmsCIELab l[2];
            cmsDoTransform(toLab, rgb, l, 2);
            dE.push_back(cmsCIE2000DeltaE(&l[0], &l[1], 1.0, 1.0, 1.0));
        }
        cmsDeleteTransform(toLab);
        cmsCloseProfile(lab);
        return {mean(dE), percentile(dE, 0.99), percentile(dE, 1.0)};
    }
};

} // namespace

TEST_F(CmykSourceAccuracy, BothHalvesAreWithinTheChainWhereLittleCmsIs) {
    const QImage inks = inkCube();
    const int n = inks.width() * inks.height();
    const std::vector<double> values = inkValues(inks);
    Profile source = engineProfile(fogra39());
    Profile ownPress = engineProfile(fogra39());
    Profile otherPress = engineProfile(fineCmyk());
    ASSERT_TRUE(source && ownPress && otherPress);
    const struct {
        const char* name;
        const tCM_ColorProfileIF* target;
    } outputs[] = {{"original", nullptr}, {"its own press", ownPress.get()}, {"another press", otherPress.get()}};
    for (const Display& on : displays()) {
        Profile display = engineProfile(on.record);
        ASSERT_TRUE(display) << on.name;
        for (const auto& output : outputs)
            for (const Intent& intent : cIntents) {
                if (!output.target && intent.intent != RenderingIntent::RelativeColorimetric)
                    continue;
                const std::string what =
                    std::string(on.name) + ", " + output.name + ", " + qPrintable(renderingIntentName(intent.intent));
                SCOPED_TRACE(what);
                const std::vector<ProofChainOracle::Step> chain = steps(*source, output.target, intent, *display);
                const ProofChainOracle::Chain oracle(chain);
                ASSERT_TRUE(oracle.isValid());
                const std::vector<double> exact = oracle.run(values, n);
                const QImage half = road(inks, *source, output.target, intent.intent, *display);
                const std::vector<unsigned char> theirs = lcms8(chain, inks);
                ASSERT_EQ(theirs.size(), std::size_t(n) * 3);
                std::vector<unsigned char> ours;
                for (int i = 0; i < n; ++i) {
                    const QRgb p = half.pixel(i % half.width(), i / half.width());
                    ours.insert(ours.end(), {uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p))});
                }
                const Differences road = differences(
                    *display, exact, [&](int i) { return ours.data() + std::size_t(i) * 3; }, n);
                const Differences lcms = differences(
                    *display, exact, [&](int i) { return theirs.data() + std::size_t(i) * 3; }, n);
                std::printf("%-44s road dE00 mean %.3f p99 %.3f max %.2f | LittleCMS 8-bit mean %.3f p99 %.3f "
                            "max %.2f\n",
                            what.c_str(), road.mean, road.p99, road.max, lcms.mean, lcms.p99, lcms.max);
                // Both sample a 17^4 grid of the chain; the road's, filled from the chain in float, is the closer
                // one for proofs. On the original half's single step the two are alike in mean and 99th percentile
                // (a hundredth either way) and their largest differences fall on other colours near the display's
                // gamut edge.
                EXPECT_LE(road.mean, lcms.mean + 0.01);
                EXPECT_LE(road.p99, lcms.p99 + 0.02);
                EXPECT_LE(road.max, lcms.max + 0.5);
                if (output.target) {
                    EXPECT_LE(road.mean, lcms.mean);
                    EXPECT_LE(road.p99, lcms.p99);
                }
            }
    }
}

TEST_F(CmykSourceAccuracy, ASecondProofOfTheSameStepsIsTheFirstToTheBit) {
    tCM_ColorChainIF::forgetKeptTables();
    const QImage inks = inkCube();
    Profile source = engineProfile(fogra39());
    Profile press = engineProfile(fogra39());
    Profile display = displayProfile();
    ASSERT_TRUE(source && press && display);
    const QImage first = road(inks, *source, press.get(), RenderingIntent::Perceptual, *display);
    EXPECT_GE(tCM_ColorChainIF::keptTableCount(), 1u);
    const QImage again = road(inks, *source, press.get(), RenderingIntent::Perceptual, *display);
    EXPECT_TRUE(first == again);
    // Another intent, then the first once more: each its own table.
    const QImage relative = road(inks, *source, press.get(), RenderingIntent::RelativeColorimetric, *display);
    EXPECT_TRUE(relative != first) << "another intent is another proof";
    EXPECT_TRUE(road(inks, *source, press.get(), RenderingIntent::Perceptual, *display) == first);
    tCM_ColorChainIF::forgetKeptTables();
    EXPECT_TRUE(road(inks, *source, press.get(), RenderingIntent::Perceptual, *display) == first)
        << "a table filled afresh is the one kept";
}
