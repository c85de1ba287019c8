// The proofed half against the same steps run in double precision through LittleCMS (clipped after each step,
// rounded once), for RGB targets and for CMYK printer profiles with fine and with coarse tables, every intent;
// and a colour proofed alone (as the sampler converts it) against the same colour in larger images.

#include "ProofChainOracle.h"
#include "ProofRoadFixture.h"

#include <QTextStream>
#include <cstdio>

namespace {

constexpr RenderingIntent cIntents[] = {RenderingIntent::Perceptual, RenderingIntent::Saturation,
                                        RenderingIntent::AbsoluteColorimetric, RenderingIntent::RelativeColorimetric};

cmsUInt32Number lcmsIntent(RenderingIntent intent) {
    switch (intent) {
    case RenderingIntent::Perceptual:
        return INTENT_PERCEPTUAL;
    case RenderingIntent::Saturation:
        return INTENT_SATURATION;
    case RenderingIntent::AbsoluteColorimetric:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    default:
        return INTENT_RELATIVE_COLORIMETRIC;
    }
}

class ProofAccuracy : public ProofRoadFixture {
protected:
    struct Case {
        const char* name;
        ProfileData source, target;
    };
    std::vector<Case> cases() const {
        return {{"sRGB -> default_cmyk", builtIn(BuiltInProfile::SRgb), fineCmyk()},
                {"sRGB -> FOGRA39", builtIn(BuiltInProfile::SRgb), fogra39()},
                {"sRGB -> coarse CMYK", builtIn(BuiltInProfile::SRgb), coarseCmyk()},
                {"Adobe RGB -> sRGB", builtIn(BuiltInProfile::AdobeRgb1998), builtIn(BuiltInProfile::SRgb)},
                {"ProPhoto -> Rec. 2020", builtIn(BuiltInProfile::ProPhotoRgb), builtIn(BuiltInProfile::Rec2020)}};
    }
    // The road's steps, written out for the oracle: source to target with the intent (the target's white D50
    // unless absolute), target to display relative colorimetric (the display's white D50).
    QImage oracle(const QImage& image, const Case& c, RenderingIntent intent) {
        Profile source = engineProfile(c.source), target = engineProfile(c.target), display = displayProfile();
        ProofChainOracle::Chain chain(
            {{handle(*source), handle(*target), lcmsIntent(intent), intent != RenderingIntent::AbsoluteColorimetric},
             {handle(*target), handle(*display), INTENT_RELATIVE_COLORIMETRIC, true}});
        EXPECT_TRUE(chain.isValid()) << c.name;
        return chain.run(image);
    }
};

} // namespace

TEST_F(ProofAccuracy, WithinTheDoublePrecisionChainForEveryTargetAndIntent) {
    const struct {
        const char* name;
        QImage image;
    } images[] = {{"astronaut", photo("astronaut")},
                  {"coffee", photo("coffee")},
                  {"rose", photo("rose")},
                  {"RGB cube", cube(18, 108)}};
    for (const auto& image : images)
        ASSERT_FALSE(image.image.isNull()) << image.name;
    for (const Case& c : cases())
        for (RenderingIntent intent : cIntents)
            for (const auto& image : images) {
                QImage proofed = image.image;
                ASSERT_TRUE(proof(proofed, c.source, c.target, intent)) << c.name;
                const std::vector<double> dE = deltaE00(proofed, oracle(image.image, c, intent));
                const double m = mean(dE), p99 = percentile(dE, 0.99);
                std::printf("%-24s %-22s %-10s dE00 mean %.3f p99 %.3f max %.2f\n", c.name,
                            qPrintable(renderingIntentName(intent)), image.name, m, p99, percentile(dE, 1.0));
                EXPECT_LE(m, 0.5) << c.name << " " << qPrintable(renderingIntentName(intent)) << " " << image.name;
                EXPECT_LE(p99, 2.0) << c.name << " " << qPrintable(renderingIntentName(intent)) << " " << image.name;
            }
}

TEST_F(ProofAccuracy, AColourProofsAlikeAloneAndInLargerImages) {
    // The sampler converts a 1 x 1 image; the preview the whole picture. Every colour of the cube in one image
    // (5832 pixels) and in 64 x 64 tiles, and a spread of them alone.
    const QImage colours = cube(18, 108);
    const std::vector<Case> all = cases();
    for (const Case& c : {all[0], all[2], all[3]})
        for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
            QImage whole = colours;
            ASSERT_TRUE(proof(whole, c.source, c.target, intent));
            QImage tile = colours.copy(0, 0, 64, 64);
            ASSERT_TRUE(proof(tile, c.source, c.target, intent));
            for (int y = 0; y < 64 && y < colours.height(); ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_LE(ImageFixtures::channelDistance(tile.pixel(x, y), whole.pixel(x, y)), 1)
                        << c.name << " 64 x 64 at " << x << "," << y;
            for (int i = 0; i < colours.width() * colours.height(); i += 37) {
                const int x = i % colours.width(), y = i / colours.width();
                QImage one = colours.copy(x, y, 1, 1);
                ASSERT_TRUE(proof(one, c.source, c.target, intent));
                ASSERT_LE(ImageFixtures::channelDistance(one.pixel(0, 0), whole.pixel(x, y)), 1)
                    << c.name << " " << qPrintable(renderingIntentName(intent)) << " colour " << std::hex
                    << colours.pixel(x, y) << ": alone " << one.pixel(0, 0) << ", in the image " << whole.pixel(x, y);
            }
        }
}
