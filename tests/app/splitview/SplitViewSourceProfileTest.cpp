// Charts of flat patches through the real loader, processor and colour services, what both halves show held
// against LittleCMS itself: an untagged picture, taken as sRGB by both halves, and a CMYK photograph, read through
// its own press profile with each intent, on an sRGB display and on wide-gamut ones; for the CMYK photograph also
// its sampled colours and its gamut warning. LittleCMS converts each step in double precision, without the road's
// own choices (no white of its own for any profile), and clips it to its range before the next.
#include "SplitViewTestSupport.h"

#include "DisplayService.h"
#include "Global.h"
#include "KXDropdownItem.h"
#include "PatchCharts.h"
#include "ProfileService.h"
#include "ProofChainOracle.h"
#include "SamplingResult.h"
#include "SamplingTask.h"
#include "SettingsService.h"

#include <lcms2.h>

#include <QIcon>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace SplitViewTestSupport;
using Values = std::vector<std::array<double, 3>>;

// Pixels a patch: the sampler's block fits inside one, and the chart is above the size from which the engine
// precalculates its conversions, as for every photograph.
constexpr int side = 12;
constexpr const char* fogra39File = VD_SOURCE_DIR "/tests/engine/data/fogra39.icc";
constexpr const char* adobeDisplayFile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

Profile open(const QByteArray& icc) {
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())), &cmsCloseProfile);
}

QString cataloguePath(const char* name) {
    return Global::shared()->profileService->resolveProfileToPath(profileNamed(name));
}

struct Display {
    const char* name;
    QString path;
};
std::vector<Display> displays() {
    return {{"sRGB", cataloguePath("sRGB")},
            {"Adobe RGB", QString::fromLatin1(adobeDisplayFile)},
            {"Display P3", cataloguePath("Display P3")}};
}

struct Intent {
    RenderingIntent intent;
    cmsUInt32Number icc;
    const char* name;
};
const Intent intents[] = {{RenderingIntent::Perceptual, INTENT_PERCEPTUAL, "perceptual"},
                          {RenderingIntent::Saturation, INTENT_SATURATION, "saturation"},
                          {RenderingIntent::AbsoluteColorimetric, INTENT_ABSOLUTE_COLORIMETRIC, "absolute"},
                          {RenderingIntent::RelativeColorimetric, INTENT_RELATIVE_COLORIMETRIC, "relative"}};

// The charts' colours on 0..1, as LittleCMS reads them.
std::vector<double> rgbValues() {
    std::vector<double> v;
    for (QRgb p : PatchCharts::rgbPatches())
        v.insert(v.end(), {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
    return v;
}
std::vector<double> cmykValues() {
    std::vector<double> v;
    for (const PatchCharts::Cmyk& inks : PatchCharts::cmykPatches())
        for (unsigned char ink : inks)
            v.push_back(ink / 255.0);
    return v;
}

// LittleCMS's display values (0..255) of the charts' colours through the steps: from one profile to the next with
// an intent each.
struct Step {
    QByteArray from, to;
    cmsUInt32Number intent;
};
Values throughLcms(const std::vector<Step>& steps, const std::vector<double>& values) {
    std::vector<Profile> held;
    std::vector<ProofChainOracle::Step> chain;
    for (const Step& s : steps) {
        held.push_back(open(s.from));
        held.push_back(open(s.to));
        chain.push_back({held[held.size() - 2].get(), held.back().get(), s.intent, false});
    }
    const ProofChainOracle::Chain oracle(chain);
    EXPECT_TRUE(oracle.isValid());
    if (!oracle.isValid())
        return {};
    const std::vector<double> out = oracle.run(values, PatchCharts::count);
    Values rgb;
    for (int i = 0; i < PatchCharts::count; ++i)
        rgb.push_back({out[3 * i] * 255.0, out[3 * i + 1] * 255.0, out[3 * i + 2] * 255.0});
    return rgb;
}

Values patches(const QImage& half) {
    const QImage image = half.convertToFormat(QImage::Format_RGB32);
    Values v;
    for (int i = 0; i < PatchCharts::count; ++i)
        v.push_back(PatchCharts::patchMean(image, i));
    return v;
}

// CIE DE2000 between two L*a*b* colours.
double de2000(const tCM_ColorimetryIF::LabColor& a, const cmsCIELab& b) {
    const cmsCIELab lab{a.L, a.a, a.b};
    return cmsCIE2000DeltaE(&lab, &b, 1.0, 1.0, 1.0);
}

// The colour of device values (0..1) under a profile in L*a*b* (D50), relative colorimetric.
cmsCIELab labOf(const QByteArray& icc, std::vector<double> values) {
    const Profile device = open(icc);
    const Profile lab(cmsCreateLab4Profile(cmsD50_xyY()), &cmsCloseProfile);
    cmsCIELab out{-1, 0, 0};
    cmsHTRANSFORM toLab = cmsCreateTransform(
        device.get(), ProofChainOracle::doubles(cmsChannelsOf(cmsGetColorSpace(device.get()))), lab.get(), TYPE_Lab_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (toLab) {
        cmsDoTransform(toLab, values.data(), &out, 1);
        cmsDeleteTransform(toLab);
    }
    return out;
}

// How far the output's relative-colorimetric tables move each of the CMYK chart's colours on their way to the device
// and back (CIE 1976), by LittleCMS. A colour it moves more than the warning's rendering tolerance is one the output
// does not reproduce; one it moves little lies inside the gamut, no further from it than from where it came back.
std::vector<double> renderingErrors(const QByteArray& source, const QByteArray& output) {
    const Profile from = open(source), press = open(output);
    const Profile lab(cmsCreateLab4Profile(cmsD50_xyY()), &cmsCloseProfile);
    const cmsUInt32Number exact = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM toLab =
        cmsCreateTransform(from.get(), TYPE_CMYK_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, exact);
    cmsHTRANSFORM toPress =
        cmsCreateTransform(lab.get(), TYPE_Lab_DBL, press.get(), TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, exact);
    cmsHTRANSFORM back =
        cmsCreateTransform(press.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, exact);
    std::vector<double> errors;
    for (const PatchCharts::Cmyk& inks : PatchCharts::cmykPatches()) {
        cmsCIELab colour{}, returned{};
        double device[4] = {0, 0, 0, 0};
        if (toLab && toPress && back) {
            cmsDoTransform(toLab, inks.data(), &colour, 1);
            cmsDoTransform(toPress, &colour, device, 1);
            cmsDoTransform(back, device, &returned, 1);
        }
        errors.push_back(toLab && toPress && back ? cmsDeltaE(&colour, &returned) : -1.0);
    }
    for (cmsHTRANSFORM t : {toLab, toPress, back})
        if (t)
            cmsDeleteTransform(t);
    return errors;
}

// Whether LittleCMS's own gamut check (a soft proof on sRGB) marks each of the CMYK chart's patches for the output:
// printed beside the warning's marks, as its rule is another.
std::vector<bool> lcmsMarks(const QByteArray& source, const QByteArray& output) {
    const Profile from = open(source), press = open(output);
    const Profile screen(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    cmsUInt16Number alarm[cmsMAXCHANNELS] = {0xFFFF, 0, 0xFFFF};
    cmsSetAlarmCodes(alarm);
    cmsHTRANSFORM check = cmsCreateProofingTransform(from.get(), TYPE_CMYK_8, screen.get(), TYPE_RGB_16, press.get(),
                                                     INTENT_RELATIVE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK | cmsFLAGS_NOCACHE);
    std::vector<bool> marks;
    for (const PatchCharts::Cmyk& inks : PatchCharts::cmykPatches()) {
        cmsUInt16Number rgb[3] = {0, 0, 0};
        if (check)
            cmsDoTransform(check, inks.data(), rgb, 1);
        marks.push_back(rgb[0] == 0xFFFF && rgb[1] == 0 && rgb[2] == 0xFFFF);
    }
    if (check)
        cmsDeleteTransform(check);
    return marks;
}

class SplitViewSourceProfile : public SplitViewTest {
protected:
    // The CMYK chart as a TIFF embedding the FOGRA39 profile.
    QString writeCmykChart() {
        const QString file = dir.filePath(QStringLiteral("press.tif"));
        EXPECT_TRUE(PatchCharts::writeCmykTiff(file, side, fogra39));
        return file;
    }

    // Proofs of the CMYK chart: to the press profile it is in, and to another press.
    struct Output {
        const char* name;
        ProfileData record;
        QByteArray icc;
    };
    std::vector<Output> outputs() const {
        return {{"its own press",
                 ProfileService::createProfileData(QString::fromLatin1(fogra39File), ProfileOrigin::FilePath), fogra39},
                {"another press", cmykProfile(), readFile(QString::fromLatin1(cmykProfileFile))}};
    }

    // Shows the file, loaded afresh, on a display with this profile; the proof for the output and intent.
    ::testing::AssertionResult showOn(const QString& file, const Display& on, const ProfileData& output,
                                      RenderingIntent intent) {
        view.loadImage(QString(), QPixmap());
        display.setProfile(on.path);
        const ::testing::AssertionResult picked = pick(output, intent);
        return picked ? showImage(file) : picked;
    }
    // The shown image proofed for another output and intent, once the proof has arrived.
    ::testing::AssertionResult proofFor(const ProfileData& output, RenderingIntent intent) {
        const ::testing::AssertionResult picked = pick(output, intent);
        return picked ? settle() : picked;
    }
    ::testing::AssertionResult pick(const ProfileData& output, RenderingIntent intent) {
        KXDropdownItem item(output.description, QVariant::fromValue(output), QIcon());
        view.onOutputProfileSelected(&item);
        pickIntent(intent);
        if (settings()->previewColorSpace != output || settings()->previewIntent != intent)
            return ::testing::AssertionFailure() << "the output or the intent was not taken";
        return ::testing::AssertionSuccess();
    }

    // The half's patches against LittleCMS's values: within `bound` (DE2000) on the display.
    void expectWithin(double bound, const QImage& half, const Display& on, const Values& expected,
                      const std::string& what) {
        const PatchCharts::Differences d = PatchCharts::differences(readFile(on.path), patches(half), expected);
        EXPECT_LE(d.max, bound) << what << ": " << d.text().toStdString();
        std::printf("%-11s %-32s %s\n", on.name, what.c_str(), qPrintable(d.text()));
    }

    // The sampler's numbers for the loaded image at the centre of patch i, asked as the split view asks.
    SamplingResult sample(int i, const ProfileData& output, RenderingIntent intent) {
        SamplingRequest request;
        request.image = view.loadedImage();
        request.sourceProfile = view.loadedProfile();
        request.targetProfile = output;
        request.intent = intent;
        request.display = Global::shared()->displayService->getCurrentDisplay();
        const QPoint at = PatchCharts::centre(i, request.image.size());
        request.x = at.x();
        request.y = at.y();
        SamplingTask task(request);
        task.setAutoDelete(false);
        SamplingResult result;
        QObject::connect(
            &task, &SamplingTask::resultReady, &task, [&](const SamplingResult& r) { result = r; },
            Qt::DirectConnection);
        task.run();
        return result;
    }

    static SettingsService* settings() { return Global::shared()->settingsService; }

    const QByteArray fogra39 = readFile(QString::fromLatin1(fogra39File));
    ChosenDisplay display;
};

TEST_F(SplitViewSourceProfile, BothHalvesTakeAnUntaggedPictureAsSrgb) {
    const QString file = dir.filePath(QStringLiteral("untagged.png"));
    ASSERT_TRUE(writePng(file, PatchCharts::rgbChart(side)));
    const QByteArray srgb = readFile(cataloguePath("sRGB"));
    for (const Display& on : displays()) {
        SCOPED_TRACE(on.name);
        ASSERT_TRUE(showOn(file, on, profileNamed("sRGB"), RenderingIntent::Perceptual));
        const QByteArray screen = readFile(on.path);
        expectWithin(1.0, leftImage(), on, throughLcms({{srgb, screen, INTENT_RELATIVE_COLORIMETRIC}}, rgbValues()),
                     "original");
        // A proof to the space the picture is taken to be in leaves it as it is.
        const PatchCharts::Differences halves =
            PatchCharts::differences(screen, patches(rightImage()), patches(leftImage()));
        EXPECT_LE(halves.max, 0.5) << "the proof to sRGB against the original: " << halves.text().toStdString();
        if (on.path == cataloguePath("sRGB")) {
            EXPECT_EQ(leftImage().convertToFormat(QImage::Format_RGB32), PatchCharts::rgbChart(side))
                << "on an sRGB display nothing changes";
        }
    }
}

TEST_F(SplitViewSourceProfile, ACmykPhotographIsShownFromItsOwnProfileWithEveryIntent) {
    // The proof adds a second step of tables, each through lcms2's precalculated grid, before the one rounding to
    // 8 bits: a few dark neutrals land up to a twentieth over a DE2000 of 1.
    const double proofBound = 1.1;
    const QString file = writeCmykChart();
    for (const Display& on : displays()) {
        const QByteArray screen = readFile(on.path);
        const Values original = throughLcms({{fogra39, screen, INTENT_RELATIVE_COLORIMETRIC}}, cmykValues());
        ASSERT_TRUE(showOn(file, on, outputs().front().record, intents[0].intent));
        expectWithin(1.0, leftImage(), on, original, "original");
        for (const Output& output : outputs()) {
            for (const Intent& intent : intents) {
                SCOPED_TRACE(std::string(on.name) + ", to " + output.name + ", " + intent.name);
                ASSERT_TRUE(proofFor(output.record, intent.intent));
                const Values proof =
                    throughLcms({{fogra39, output.icc, intent.icc}, {output.icc, screen, INTENT_RELATIVE_COLORIMETRIC}},
                                cmykValues());
                expectWithin(proofBound, rightImage(), on, proof,
                             std::string("proof to ") + output.name + ", " + intent.name);
            }
        }
    }
}

// The numbers the sampler shows: the source colour as its own profile tells it, the target colour after the
// proof's step with its intent (the absolute one keeps the press's paper white).
TEST_F(SplitViewSourceProfile, TheSampledColoursOfACmykPhotographComeFromItsOwnProfile) {
    const QString file = writeCmykChart();
    const std::vector<double> all = cmykValues();
    // The paper, the solids, overprints, tints and rich blacks, and the near-neutral shadows.
    std::vector<int> sampled(24);
    std::iota(sampled.begin(), sampled.end(), 0);
    sampled.insert(sampled.end(), {PatchCharts::count - 2, PatchCharts::count - 1});
    ASSERT_TRUE(showOn(file, displays().front(), outputs().front().record, RenderingIntent::Perceptual));
    for (const Output& output : outputs()) {
        for (const Intent& intent : intents) {
            SCOPED_TRACE(std::string("to ") + output.name + ", " + intent.name);
            const Profile source = open(fogra39), target = open(output.icc);
            const ProofChainOracle::Chain toTarget({{source.get(), target.get(), intent.icc, false}});
            double worstSource = 0.0, worstTarget = 0.0;
            for (int i : sampled) {
                const SamplingResult got = sample(i, output.record, intent.intent);
                const std::vector<double> inks(all.begin() + 4 * i, all.begin() + 4 * i + 4);
                worstSource = std::max(worstSource, de2000(got.sourceLab, labOf(fogra39, inks)));
                worstTarget = std::max(worstTarget, de2000(got.targetLab, labOf(output.icc, toTarget.run(inks, 1))));
            }
            EXPECT_LE(worstSource, 0.5);
            EXPECT_LE(worstTarget, 1.0);
        }
    }
}

// The warning judges the photograph's own colours, as its rule says (GamutWarning): a colour the output's tables
// move beyond the rendering tolerance is marked, one they move less than the gamut tolerance is not. Colours near
// either limit are left undecided, as the tables' interpolation may put them on either side.
TEST_F(SplitViewSourceProfile, TheGamutWarningJudgesACmykPhotographsOwnColours) {
    const QString file = writeCmykChart();
    const QRgb warning = qRgb(0xFF, 0x00, 0xFF);
    settings()->gamutWarningEnabled = true;
    settings()->gamutWarningColor = QColor(warning);
    settings()->save();
    for (const Output& output : outputs()) {
        SCOPED_TRACE(output.name);
        ASSERT_TRUE(showOn(file, displays().front(), output.record, RenderingIntent::RelativeColorimetric));
        const QImage proof = rightImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<double> moved = renderingErrors(fogra39, output.icc);
        const std::vector<bool> byLcms = lcmsMarks(fogra39, output.icc);
        int decided = 0, marked = 0, lcmsMarked = 0, agreeWithLcms = 0;
        for (int i = 0; i < PatchCharts::count; ++i) {
            const double e = moved[std::size_t(i)];
            ASSERT_GE(e, 0.0);
            const bool shown = proof.pixel(PatchCharts::centre(i, proof.size())) == warning;
            marked += shown ? 1 : 0;
            lcmsMarked += byLcms[std::size_t(i)] ? 1 : 0;
            agreeWithLcms += shown == byLcms[std::size_t(i)] ? 1 : 0;
            if (e > 6.5) {
                EXPECT_TRUE(shown) << "patch " << i << " moves " << e;
            } else if (e < 1.5) {
                EXPECT_FALSE(shown) << "patch " << i << " moves " << e;
            } else {
                continue;
            }
            ++decided;
        }
        std::printf("gamut warning to %s: %d of %d patches marked (%d decided); LittleCMS's check marks %d, agrees "
                    "on %d\n",
                    output.name, marked, PatchCharts::count, decided, lcmsMarked, agreeWithLcms);
        EXPECT_GE(decided, PatchCharts::count / 2);
        EXPECT_GE(agreeWithLcms, PatchCharts::count * 95 / 100);
    }
}

} // namespace
