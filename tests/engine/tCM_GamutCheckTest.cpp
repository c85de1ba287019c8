// The gamut check of a device profile: reproducible colours are inside, colours far from the gamut outside, the
// table agrees with the exact distance, and profiles without a device gamut are refused.

#include "ColorTestProfiles.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_GamutCheckIF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace ColorTestProfiles;

namespace {

using Check = std::unique_ptr<tCM_GamutCheckIF>;

// L*a*b* of device colours through the profile's relative-colorimetric device-to-PCS tables.
std::vector<LabColor> reproducible(const CS& profile) {
    std::unique_ptr<CS> lab(CS::createLabProfile());
    std::unique_ptr<tCM_ColorMatchIF> m(tCM_ColorMatchIF::createColorMatch(profile, *lab, W::ri_RelativeColorimetric,
                                                                           tCM_ColorMatchIF::c_blackPointComp_auto,
                                                                           tCM_ColorMatchIF::c_blackPointComp_auto));
    std::vector<cmykColor> inks;
    for (double c = 0.1; c < 0.95; c += 0.2)
        for (double mg = 0.1; mg < 0.95; mg += 0.2)
            for (double y = 0.1; y < 0.95; y += 0.2)
                for (double k = 0.0; k < 0.65; k += 0.3)
                    inks.push_back({c, mg, y, k});
    std::vector<LabColor> labs(inks.size());
    EXPECT_TRUE(m->matchColors(inks.data(), labs.data(), int(inks.size())));
    return labs;
}

// A 16-bit L*a*b* image (lcms2's encoding) of the colours.
Image labImage(const std::vector<LabColor>& colours) {
    Image image(tCM_ColorImageIF::createColorImage(int(colours.size()), 1, CS::cs_Lab, 16, 3, 0, false));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint16_t w[3] = {std::uint16_t(std::lround(std::clamp(colours[i].L, 0.0, 100.0) * 655.35)),
                                    std::uint16_t(std::lround(std::clamp(colours[i].a + 128.0, 0.0, 255.0) * 257.0)),
                                    std::uint16_t(std::lround(std::clamp(colours[i].b + 128.0, 0.0, 255.0) * 257.0))};
        for (int c = 0; c < 3; ++c)
            std::memcpy(image->data(0, int(i), c), &w[c], 2);
    }
    return image;
}

std::vector<bool> marks(const tCM_GamutCheckIF& check, const std::vector<LabColor>& colours) {
    Image lab = labImage(colours);
    Image out(tCM_ColorImageIF::createColorImage(lab->width(), 1, CS::cs_GRAY, 8, 1, 0, false));
    EXPECT_TRUE(check.checkImage(*lab, *out));
    std::vector<bool> result;
    for (int x = 0; x < lab->width(); ++x)
        result.push_back(*static_cast<unsigned char*>(out->data(0, x, 0)) == 255);
    return result;
}

} // namespace

TEST(GamutCheck, ReproducibleColoursInsideSaturatedOnesOutside) {
    Profile printer(CS::createProfile(fogra39, false));
    ASSERT_TRUE(printer);
    Check check(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->tolerance(), 2.0);
    // Filled from several threads at once.
    const int parts = check->tableParts();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] { check->fillTable(parts * t / 3, parts * (t + 1) / 3 - parts * t / 3); });
    for (std::thread& t : threads)
        t.join();

    const std::vector<LabColor> inside = reproducible(*printer);
    for (const LabColor& lab : inside)
        EXPECT_LT(check->distance(lab), 0.5) << lab.L << " " << lab.a << " " << lab.b;
    const std::vector<bool> insideMarks = marks(*check, inside);
    EXPECT_EQ(std::count(insideMarks.begin(), insideMarks.end(), true), 0);

    // sRGB's primaries and secondaries (D50 L*a*b*) are far beyond what offset inks print.
    const std::vector<LabColor> outside = {{54.29, 80.80, 69.89},   {87.82, -79.29, 80.99}, {29.57, 68.30, -112.03},
                                           {90.67, -50.66, -14.96}, {60.17, 93.55, -60.50}, {97.61, -15.75, 93.39}};
    for (const LabColor& lab : outside)
        EXPECT_GT(check->distance(lab), 8.0) << lab.L << " " << lab.a << " " << lab.b;
    const std::vector<bool> outsideMarks = marks(*check, outside);
    EXPECT_EQ(std::count(outsideMarks.begin(), outsideMarks.end(), true), int(outside.size()));
}

TEST(GamutCheck, TableAgreesWithTheDistanceAwayFromTheEdge) {
    Profile printer(CS::createProfile(fogra39, false));
    Check check(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0));
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->checkImage(*labImage({{50, 0, 0}}), *labImage({{50, 0, 0}}))) << "not filled yet";
    ASSERT_TRUE(check->fillTable(0, check->tableParts()));
    std::vector<LabColor> colours;
    for (double L = 5; L < 100; L += 9)
        for (double a = -100; a <= 100; a += 13)
            for (double b = -100; b <= 100; b += 13)
                colours.push_back({L, a, b});
    const std::vector<bool> table = marks(*check, colours);
    int compared = 0, agreed = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const double d = check->distance(colours[i]);
        if (std::fabs(d - check->tolerance()) < 4.0)
            continue; // near the edge the table's interpolation decides
        ++compared;
        agreed += table[i] == (d > check->tolerance());
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GE(agreed, compared * 995 / 1000);
}

TEST(GamutCheck, RefusesProfilesWithoutADeviceGamut) {
    for (const QString& path : {lab, xyz}) {
        Profile p(CS::createProfile(path, false));
        ASSERT_TRUE(p);
        EXPECT_FALSE(Check(tCM_GamutCheckIF::createGamutCheck(*p, 2.0))) << path.toStdString();
    }
    Profile printer(CS::createProfile(fogra39, false));
    EXPECT_FALSE(Check(tCM_GamutCheckIF::createGamutCheck(*printer, -1.0)));
}
