// The rules of the road's steps, written once in the plan: which steps run for a request, the intent of each,
// where the media white becomes D50, and what a camera-profile source gives its first step. Then the two runners
// that do a plan: the one-pixel runner agrees with the band runner, and neither depends on the threads.

#include "ColorRoadBands.h"
#include "ColorRoadPixel.h"
#include "ColorRoadPlan.h"
#include "ColorServices.h"
#include "ParallelBands.h"
#include "ProofRoadFixture.h"
#include "tCM_ColorImageIF.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;

// Opens the profiles afresh for each test. Plans refer to them by address, so the tests can check
// which profile a step uses by comparing pointers, and the profiles have to outlive the plans.
class RoadPlan : public ProofRoadFixture {
protected:
    void SetUp() override {
        srgb = engineProfile(builtIn(BuiltInProfile::SRgb));
        adobe = engineProfile(builtIn(BuiltInProfile::AdobeRgb1998));
        cmyk = engineProfile(fineCmyk());
        gray.reset(CS::createProfile(ImageFixtures::grayProfilePath(), false));
        display = displayProfile();
        camera.reset(CS::createProfile(writeCameraProfile(dir), false));
        // A failure here keeps the test body from running, where these pointers are dereferenced
        // unchecked. It also catches a camera file that could not be written, whose path is empty.
        ASSERT_TRUE(srgb && adobe && cmyk && gray && display && camera && camera->isDCP());
    }
    // Declared before the profiles and so destroyed after them: the camera file is still there for
    // as long as its profile is open.
    QTemporaryDir dir;
    Profile srgb, adobe, cmyk, gray, display, camera;
};

// A step as the test expects it; the engine's intents: 0 perceptual, 1 relative, 2 saturation, 3 absolute.
struct Expected {
    // Both ends are compared by address, so another profile object with the same contents would
    // not match.
    const CS* from;
    const CS* to;
    int intent;
    bool d50;
    // Whether the step carries a camera neutral at all; its values are not compared through this
    // table.
    bool neutral;
    double temperature;
};

// The requested intent goes to the step into the target alone; steps into Adobe RGB or the display
// stay relative colorimetric. With a camera source, Adobe RGB in between and saturation asked for,
// the engine intents are therefore 1, 2, 1. White becomes D50 except in an absolute step. The
// first step has the neutral whatever the source, but a temperature only for a camera.
TEST_F(RoadPlan, StepsOfEachRequest) {
    const struct {
        const char* what;
        const CS* source;
        const CS* adobe;
        const CS* target;
        RenderingIntent intent;
        const CS* display;
        std::vector<Expected> steps;
        // Index of the step that ends in the target: 0 when the source goes straight there, 1 when
        // Adobe RGB comes first, -1 when there is no target.
        int targetStep;
        // True in the cases that end in the RGB display, false for the gray display and for
        // requests without a display.
        bool writesResult;
    } cases[] = {
        {"original half",
         srgb.get(),
         nullptr,
         nullptr,
         RenderingIntent::Perceptual,
         display.get(),
         {{srgb.get(), display.get(), 1, true, true, 0}},
         -1,
         true},
        {"proof to a printer, perceptual",
         srgb.get(),
         nullptr,
         cmyk.get(),
         RenderingIntent::Perceptual,
         display.get(),
         {{srgb.get(), cmyk.get(), 0, true, true, 0}, {cmyk.get(), display.get(), 1, true, false, 0}},
         0,
         true},
        {"export, absolute: the paper's white stays",
         srgb.get(),
         nullptr,
         cmyk.get(),
         RenderingIntent::AbsoluteColorimetric,
         nullptr,
         {{srgb.get(), cmyk.get(), 3, false, true, 0}},
         0,
         false},
        {"camera through Adobe RGB, saturation",
         camera.get(),
         adobe.get(),
         srgb.get(),
         RenderingIntent::Saturation,
         display.get(),
         {{camera.get(), adobe.get(), 1, true, true, 5000},
          {adobe.get(), srgb.get(), 2, true, false, 0},
          {srgb.get(), display.get(), 1, true, false, 0}},
         1,
         true},
        {"camera original half: the display step takes the temperature",
         camera.get(),
         nullptr,
         nullptr,
         RenderingIntent::RelativeColorimetric,
         display.get(),
         {{camera.get(), display.get(), 1, true, true, 5000}},
         -1,
         true},
        {"camera proof: the target step takes it",
         camera.get(),
         nullptr,
         srgb.get(),
         RenderingIntent::RelativeColorimetric,
         display.get(),
         {{camera.get(), srgb.get(), 1, true, true, 5000}, {srgb.get(), display.get(), 1, true, false, 0}},
         0,
         true},
        {"a gray display: the last step's result is a working image",
         srgb.get(),
         nullptr,
         adobe.get(),
         RenderingIntent::Perceptual,
         gray.get(),
         {{srgb.get(), adobe.get(), 0, true, true, 0}, {adobe.get(), gray.get(), 1, true, false, 0}},
         0,
         false},
        {"nothing asked", srgb.get(), nullptr, nullptr, RenderingIntent::Perceptual, nullptr, {}, -1, false},
    };
    for (const auto& c : cases) {
        const ColorRoadPlan plan = ColorRoadPlan::proof(*c.source, c.adobe, c.target, c.intent, c.display);
        EXPECT_EQ(&plan.source(), c.source) << c.what;
        EXPECT_EQ(plan.targetStep(), c.targetStep) << c.what;
        EXPECT_EQ(plan.target(), c.target) << c.what;
        EXPECT_EQ(plan.toDisplay(), c.display != nullptr) << c.what;
        EXPECT_EQ(plan.writesResult(), c.writesResult) << c.what;
        // Stops the test on a wrong count, since the loop below indexes the plan's steps by the
        // expected number and would read past the end of a shorter plan.
        ASSERT_EQ(plan.steps().size(), c.steps.size()) << c.what;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const ColorRoadPlan::Step& got = plan.steps()[i];
            const Expected& want = c.steps[i];
            EXPECT_EQ(got.from, want.from) << c.what << ", step " << i;
            EXPECT_EQ(got.to, want.to) << c.what << ", step " << i;
            EXPECT_EQ(got.engineIntent, want.intent) << c.what << ", step " << i;
            EXPECT_EQ(got.forceD50White, want.d50) << c.what << ", step " << i;
            // Turns the pointer into a yes or no, to match the flag in the table.
            EXPECT_EQ(got.cameraNeutral != nullptr, want.neutral) << c.what << ", step " << i;
            EXPECT_EQ(got.temperature, want.temperature) << c.what << ", step " << i;
        }
    }
}

// A proof with the relative intent replaces the white by D50, whereas these single steps to XYZ
// use the same intent and keep the profile's own white. The source colour gets the neutral, and
// the temperature if it comes from a camera; the target colour gets neither.
TEST_F(RoadPlan, ColoursAreToldRelativeColorimetricWithTheirOwnWhite) {
    Profile xyz(CS::createXYZProfile());
    const ColorRoadPlan::Step fromCamera = ColorRoadPlan::sourceColour(*camera, *xyz);
    EXPECT_EQ(fromCamera.engineIntent, 1);
    EXPECT_FALSE(fromCamera.forceD50White);
    // Must stop the test when null, because the next line reads through the pointer.
    ASSERT_TRUE(fromCamera.cameraNeutral);
    EXPECT_EQ(fromCamera.cameraNeutral[0], 1.0);
    EXPECT_EQ(fromCamera.temperature, 5000.0);
    // An sRGB source has no illuminants to blend, so its temperature stays 0.
    EXPECT_EQ(ColorRoadPlan::sourceColour(*srgb, *xyz).temperature, 0.0);
    const ColorRoadPlan::Step inTarget = ColorRoadPlan::targetColour(*cmyk, *xyz);
    EXPECT_EQ(inTarget.engineIntent, 1);
    EXPECT_FALSE(inTarget.forceD50White);
    EXPECT_FALSE(inTarget.cameraNeutral);
    EXPECT_EQ(inTarget.temperature, 0.0);
}

TEST_F(RoadPlan, OnePixelRunnerAgreesWithTheBandRunner) {
    // Primaries, white, a grey and a dark saturated colour through the steps to the target, alone and as a
    // one-pixel image in the band runner.
    QImage colours(3, 2, QImage::Format_RGB32);
    const QRgb values[6] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),
                            qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(20, 60, 10)};
    // Fills the 3 x 2 image row by row: index 4, the grey, lands at x 1, y 1.
    for (int i = 0; i < 6; ++i)
        colours.setPixel(i % 3, i / 3, values[i]);
    // One RGB and one CMYK target, each with an intent that forces D50 and one that leaves the
    // white alone, so both settings of the flag pass through both runners.
    for (const CS* target : {adobe.get(), cmyk.get()})
        for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::AbsoluteColorimetric}) {
            // Without Adobe RGB and without a display the plan has just one step, so its front is
            // the step to the target.
            const ColorRoadPlan plan = ColorRoadPlan::proof(*srgb, nullptr, target, intent, nullptr);
            for (int y = 0; y < colours.height(); ++y)
                for (int x = 0; x < colours.width(); ++x) {
                    const QImage pixel = colours.copy(x, y, 1, 1);
                    Image source(tCM_ColorImageIF::createColorImage(pixel, CS::cs_RGB));
                    // Receives a new image from convert(), which the test then owns; it goes into
                    // a smart pointer as soon as success is known.
                    tCM_ColorImageIF* alone = nullptr;
                    ASSERT_TRUE(ColorRoadPixel::convert(*source, ColorRoadPixel::stepsToTarget(plan), &alone));
                    const Image converted(alone);
                    const CS::eColorSpace space = target->dataColorSpace();
                    // The band runner needs its destination made beforehand, in the target's
                    // colour space and with 16 bits a channel, because the comparison below reads
                    // both results as 16-bit values.
                    Image banded(tCM_ColorImageIF::createColorImage(1, 1, space, 16, CS::colorChannelsFromSpace(space),
                                                                    0, false));
                    // Intent, white and neutral are taken from the plan's own step, so the two
                    // runners differ in nothing but their method. The temperature can be a plain 0
                    // because the source is sRGB.
                    ASSERT_TRUE(
                        ColorRoadBands::run(ColorRoadPlan::single(*srgb, *target, plan.steps().front().engineIntent,
                                                                  plan.steps().front().forceD50White,
                                                                  plan.steps().front().cameraNeutral, 0.0),
                                            *source, *banded));
                    // Exact equality in every channel: a difference of one in 65535 already fails.
                    for (int c = 0; c < converted->channels(); ++c)
                        EXPECT_EQ(*static_cast<const quint16*>(converted->data(0, 0, c)),
                                  *static_cast<const quint16*>(banded->data(0, 0, c)))
                            << x << "," << y << " channel " << c;
                }
        }
}

// The run with one thread is the reference, and the runs with other limits must match it pixel for
// pixel. Every case goes on to the display.
TEST_F(RoadPlan, ResultsDoNotDependOnTheThreads) {
    // Photographs through every kind of road: an RGB target with its warning, a printer through the chained
    // table with its gamut check, a camera profile converted whole first, with the simulated image asked for.
    // Large enough for several bands, and for a camera profile's whole-image conversion in two.
    const QImage input = ProofRoadFixture::photo("coffee").scaled(1000, 600);
    const struct {
        const char* what;
        const CS* source;
        const CS* target;
        bool simulated;
    } cases[] = {
        {"Adobe RGB to sRGB", adobe.get(), srgb.get(), false},
        {"sRGB to a printer", srgb.get(), cmyk.get(), false},
        {"sRGB to a printer, simulated", srgb.get(), cmyk.get(), true},
        {"camera to sRGB", camera.get(), srgb.get(), true},
    };
    for (const auto& c : cases) {
        const ColorRoadPlan plan =
            ColorRoadPlan::proof(*c.source, nullptr, c.target, RenderingIntent::RelativeColorimetric, display.get());
        std::vector<QImage> results, simulations;
        // The order matters to the comparisons at the end: index 0 holds the run with one thread,
        // index 1 with two, index 2 with the setting 0 that is also put back after each run.
        for (int threads : {1, 2, 0}) {
            ParallelBands::setMaxThreads(threads);
            QImage result(input.size(), QImage::Format_RGB32);
            QImage simulated(input.size(), QImage::Format_RGB32);
            // New QImages hold undefined memory. Without a fixed start, pixels that a run leaves
            // alone could differ by chance, above all in the simulated image, which is compared
            // even in the cases that do not ask for it.
            result.fill(0);
            simulated.fill(0);
            Image source(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
            Image view(tCM_ColorImageIF::createColorImage(result, CS::cs_RGB));
            Image simulatedView(tCM_ColorImageIF::createColorImage(simulated, CS::cs_RGB));
            const GamutWarning::Marks marks = GamutWarning::Marks::painting(result, 0xffff00ffu);
            // A null pointer in place of the simulated view means that none is asked for.
            const bool ok =
                ColorRoadBands::run(plan, *source, *view, c.simulated ? simulatedView.get() : nullptr, &marks);
            // The limit applies to the whole process. It is put back before the assertion, which
            // leaves the function on failure and would otherwise pass the limit on to later tests.
            ParallelBands::setMaxThreads(0);
            ASSERT_TRUE(ok) << c.what << ", " << threads;
            results.push_back(result);
            simulations.push_back(simulated);
        }
        // QImage compares size and pixels, and for RGB32 it ignores the unused top byte. These are
        // expectations, not assertions, so one differing case does not hide the others.
        EXPECT_EQ(results[1], results[0]) << c.what;
        EXPECT_EQ(results[2], results[0]) << c.what;
        EXPECT_EQ(simulations[1], simulations[0]) << c.what;
        EXPECT_EQ(simulations[2], simulations[0]) << c.what;
    }
}

} // namespace
