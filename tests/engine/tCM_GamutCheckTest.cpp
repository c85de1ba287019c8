// The gamut check of a device profile: reproducible colours are inside, colours far from the gamut outside, the
// table agrees with the exact distance, colours the tables send visibly elsewhere are outside when asked, the check
// over a source's own values decides as the exact measures do up to the source's edges, profiles without a device
// gamut are refused, and which profiles reach their device through tables.

#include "ColorTestProfiles.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_GamutCheckIF.h"

#include <QImage>
#include <limits>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace ColorTestProfiles;

namespace {

using Check = std::unique_ptr<tCM_GamutCheckIF>;

// RGB printer profiles made by ArgyllCMS for a printer that prints sRGB: `targen -d2 -f300 p; fakeread sRGB.icc p`,
// DEVICE_CLASS "OUTPUT" set in p.ti3, then `colprof -qm -al p` (17-point tables); the coarse one, kept with the
// services' tests, was made from fakeread's data too, with 9-point tables. Their device shows every sRGB colour;
// the coarse tables send saturated ones visibly elsewhere.
const QString rgbPrinter = QStringLiteral(VD_TEST_DATA_DIR "/rgb-printer.icc");
const QString coarseRgbPrinter = QStringLiteral(VD_SOURCE_DIR "/tests/services/data/rgb-printer-table.icc");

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

std::vector<bool> marks(const tCM_GamutCheckIF& check, const tCM_ColorImageIF& image) {
    Image out(tCM_ColorImageIF::createColorImage(image.width(), 1, CS::cs_GRAY, 8, 1, 0, false));
    EXPECT_TRUE(check.checkImage(image, *out));
    std::vector<bool> result;
    for (int x = 0; x < image.width(); ++x)
        result.push_back(*static_cast<unsigned char*>(out->data(0, x, 0)) == 255);
    return result;
}
std::vector<bool> marks(const tCM_GamutCheckIF& check, const std::vector<LabColor>& colours) {
    return marks(check, *labImage(colours));
}

MatchIF toLab(const CS& profile) {
    std::unique_ptr<CS> lab(CS::createLabProfile());
    return MatchIF(tCM_ColorMatchIF::createColorMatch(profile, *lab, W::ri_RelativeColorimetric,
                                                      tCM_ColorMatchIF::c_blackPointComp_auto,
                                                      tCM_ColorMatchIF::c_blackPointComp_auto));
}

// A source's conversion to L*a*b* as a chain, for a check over the source's values.
struct SourceChain {
    explicit SourceChain(const CS& source)
        : match(toLab(source)) {
        const tCM_ColorMatchIF* list[1] = {match.get()};
        chain.reset(tCM_ColorChainIF::createColorChain(list, 1));
        EXPECT_TRUE(chain);
    }
    std::vector<LabColor> lab(const std::vector<QRgb>& colours) const {
        std::vector<rgbColor> rgb;
        for (QRgb c : colours)
            rgb.push_back({qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0});
        std::vector<LabColor> labs(rgb.size());
        EXPECT_TRUE(match->matchColors(rgb.data(), labs.data(), int(rgb.size())));
        return labs;
    }
    MatchIF match;
    std::unique_ptr<tCM_ColorChainIF> chain;
};

// The colours in a row of an 8-bit RGB image laid out as the road's (a wrapped RGB32 image).
struct RgbRow {
    QImage pixels;
    Image image;
    const tCM_ColorImageIF& operator*() const { return *image; }
};
RgbRow rgbImage(const std::vector<QRgb>& colours) {
    RgbRow row{QImage(int(colours.size()), 1, QImage::Format_RGB32), nullptr};
    for (std::size_t i = 0; i < colours.size(); ++i)
        row.pixels.setPixel(int(i), 0, colours[i]);
    row.image.reset(tCM_ColorImageIF::createColorImage(row.pixels, CS::cs_RGB));
    return row;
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

TEST(GamutCheck, ColoursTheTablesSendElsewhereAreOutsideWhenAsked) {
    Profile printer(CS::createProfile(coarseRgbPrinter, false));
    Profile source(CS::createProfile(sRGB, false));
    ASSERT_TRUE(printer && source);
    const SourceChain chain(*source);
    Check gamutOnly(
        tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, std::numeric_limits<double>::infinity(), *chain.chain));
    Check both(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, 5.5, *chain.chain));
    ASSERT_TRUE(gamutOnly && both);
    EXPECT_EQ(both->renderingTolerance(), 5.5);
    ASSERT_TRUE(gamutOnly->fillTable(0, gamutOnly->tableParts()));
    ASSERT_TRUE(both->fillTable(0, both->tableParts()));
    // sRGB's red and blue: the device shows them, the coarse tables print them far off; a mid grey and a skin tone
    // they keep.
    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(119, 119, 119), qRgb(194, 150, 130)};
    const std::vector<LabColor> labs = chain.lab(colours);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(both->distance(labs[i]), 1.0) << i;
        EXPECT_GT(both->renderingError(labs[i]), 8.0) << i;
    }
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_LT(both->renderingError(labs[i]), 3.0) << i;
    EXPECT_EQ(marks(*gamutOnly, *rgbImage(colours)), std::vector<bool>({false, false, false, false}));
    EXPECT_EQ(marks(*both, *rgbImage(colours)), std::vector<bool>({true, true, false, false}));
}

TEST(GamutCheck, OverTheSourcesValuesItDecidesAsTheExactMeasuresUpToTheEdges) {
    // A printer whose device shows sRGB: sRGB's cube faces lie on its gamut's edge, where a table over L*a*b*
    // blurs the answer across cells; over sRGB's own values they are the grid's faces.
    Profile printer(CS::createProfile(rgbPrinter, false));
    Profile source(CS::createProfile(sRGB, false));
    ASSERT_TRUE(printer && source);
    const SourceChain chain(*source);
    Check check(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, 5.5, *chain.chain));
    ASSERT_TRUE(check);
    ASSERT_TRUE(check->fillTable(0, check->tableParts()));

    constexpr int steps = 17;
    std::vector<QRgb> colours;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                colours.push_back(qRgb(r * 255 / (steps - 1), g * 255 / (steps - 1), b * 255 / (steps - 1)));
    const std::vector<LabColor> labs = chain.lab(colours);
    const std::vector<bool> outside = marks(*check, *rgbImage(colours));
    int marked = 0, wrong = 0;
    for (std::size_t i = 0; i < labs.size(); ++i) {
        const double beyond = std::max(check->distance(labs[i]) - 2.0, check->renderingError(labs[i]) - 5.5);
        marked += outside[i];
        wrong += outside[i] ? beyond < -0.5 : beyond > 0.5; // within half a unit the table's interpolation decides
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, int(labs.size()) / 20);

    // A check over a source reads the source's 8-bit values, one over L*a*b* 16-bit L*a*b*.
    Image out(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, 8, 1, 0, false));
    Check overLab(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, 5.5));
    ASSERT_TRUE(overLab && overLab->fillTable(0, overLab->tableParts()));
    EXPECT_FALSE(check->checkImage(*labImage({{50, 0, 0}}), *out));
    Image one(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, 8, 3, 0, false));
    EXPECT_FALSE(overLab->checkImage(*one, *out));
}

TEST(GamutCheck, RefusesASourceOfOtherThanThreeChannels) {
    Profile printer(CS::createProfile(fogra39, false));
    Profile grayProfile(CS::createProfile(gray, false));
    ASSERT_TRUE(printer && grayProfile);
    const MatchIF grayToLab = toLab(*grayProfile);
    const tCM_ColorMatchIF* list[1] = {grayToLab.get()};
    std::unique_ptr<tCM_ColorChainIF> chain(tCM_ColorChainIF::createColorChain(list, 1));
    ASSERT_TRUE(chain);
    EXPECT_FALSE(Check(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, 5.5, *chain)));
    EXPECT_FALSE(Check(tCM_GamutCheckIF::createGamutCheck(*printer, 2.0, -1.0)));
}

TEST(GamutCheck, TellsTablesFromMatrixAndCurves) {
    const struct {
        QString path;
        bool tables;
    } profiles[] = {
        {sRGB, false},
        {adobeRGB, false},
        {proPhoto, false},
        {gray, false},
        {QStringLiteral(":/ICC Profiles/sRGB_v4_ICC_preference.icc"), true},
        {rgbPrinter, true},
        {coarseRgbPrinter, true},
        {fogra39, true},
        {QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"), true},
    };
    for (const auto& p : profiles) {
        Profile profile(CS::createProfile(p.path, false));
        ASSERT_TRUE(profile) << p.path.toStdString();
        EXPECT_EQ(tCM_GamutCheckIF::isTableBased(*profile), p.tables) << p.path.toStdString();
    }
}
