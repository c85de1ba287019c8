// The gamut warning of the proofed half against LittleCMS's own gamut check (tificc -g) on colour charts, for
// every kind of output: RGB printer profiles with fine and coarse tables, CMYK printer profiles, and sRGB from a
// wider source and from itself. Each case prints the share each marks and how far the colours they differ on lie
// from the output's gamut. The warning must decide as the exact measures of its rule decide, and where it differs
// from LittleCMS's check the colour must lie between the two checks' limits.

#include "GamutWarning.h"
#include "PhotoFixtures.h"
#include "ProofRoadFixture.h"
#include "tCM_GamutCheckIF.h"

#include <QColor>
#include <QPoint>
#include <QStringList>
#include <cstdio>

namespace {

constexpr unsigned int cWarnings[2] = {0xffff00ffu, 0xff00ff00u};

// ColorChecker's 24 patches (their published sRGB values), the primaries and secondaries, white and black, and
// four hues between them.
const QRgb cChecker[] = {qRgb(115, 82, 68),   qRgb(194, 150, 130), qRgb(98, 122, 157),  qRgb(87, 108, 67),
                         qRgb(133, 128, 177), qRgb(103, 189, 170), qRgb(214, 126, 44),  qRgb(80, 91, 166),
                         qRgb(193, 90, 99),   qRgb(94, 60, 108),   qRgb(157, 188, 64),  qRgb(224, 163, 46),
                         qRgb(56, 61, 150),   qRgb(70, 148, 73),   qRgb(175, 54, 60),   qRgb(231, 199, 31),
                         qRgb(187, 86, 149),  qRgb(8, 133, 161),   qRgb(243, 243, 242), qRgb(200, 200, 200),
                         qRgb(160, 160, 160), qRgb(122, 122, 121), qRgb(85, 85, 85),    qRgb(52, 52, 52),
                         qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(0, 255, 255),
                         qRgb(255, 0, 255),   qRgb(255, 255, 0),   qRgb(255, 255, 255), qRgb(0, 0, 0),
                         qRgb(255, 128, 0),   qRgb(128, 0, 255),   qRgb(0, 255, 128),   qRgb(255, 0, 128)};
constexpr int cCheckerPatches = int(sizeof cChecker / sizeof cChecker[0]);
constexpr int cCubeSteps = 17;
constexpr int cWidth = 64;

// The decisions on every colour of the charts, the checker's patches first, then the cube's colours.
using Marks = std::vector<bool>;

class GamutAgreement : public ProofRoadFixture {
protected:
    // The checker's patches on the first row, the RGB cube's colours below, one pixel a colour.
    static QImage charts() {
        const QImage colours = cube(cCubeSteps, cWidth);
        QImage image(cWidth, colours.height() + 1, QImage::Format_RGB32);
        image.fill(Qt::gray);
        for (int i = 0; i < cCheckerPatches; ++i)
            image.setPixel(i, 0, cChecker[i]);
        for (int y = 0; y < colours.height(); ++y)
            for (int x = 0; x < cWidth; ++x)
                image.setPixel(x, y + 1, colours.pixel(x, y));
        return image;
    }
    static std::vector<QPoint> positions() {
        std::vector<QPoint> at;
        for (int i = 0; i < cCheckerPatches; ++i)
            at.emplace_back(i, 0);
        for (int i = 0; i < cCubeSteps * cCubeSteps * cCubeSteps; ++i)
            at.emplace_back(i % cWidth, 1 + i / cWidth);
        return at;
    }

    struct Case {
        const char* name;
        ProfileData source;
        ProfileData target;
        // The warning's limits for this output (CIE 1976): how far outside the gamut, and how far the output's own
        // tables may move a colour; and how far the warning's table may blur them.
        double outsideLimit;
        double renderingLimit;
        double slack;
    };
    static ProfileData rgbPrinter(const QString& path) {
        ProfileData p = printer(path);
        p.colorSpace = ProfileColorSpace::Rgb;
        return p;
    }
    static std::vector<Case> cases() {
        const ProfileData srgb = builtIn(BuiltInProfile::SRgb);
        // The device rule's table is interpolated over 33 points a channel: near its limits it decides within a
        // fraction of a unit. The edge rule compares each pixel's own colours, converted at 16 bits, whose error in
        // deep shadows reaches its threshold: it marks clipped shadows that lie a hundredth outside.
        const double tolerance = GamutWarning::cDeviceGamutTolerance;
        const double rendering = GamutWarning::cDeviceRenderingTolerance;
        const double edge = GamutWarning::cDeltaEThreshold, never = std::numeric_limits<double>::infinity();
        return {{"RGB printer, 17-point tables", srgb,
                 rgbPrinter(QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/rgb-printer.icc")), tolerance, rendering,
                 0.5},
                {"RGB printer, 9-point tables", srgb,
                 rgbPrinter(QStringLiteral(VD_SOURCE_DIR "/tests/services/data/rgb-printer-table.icc")), tolerance,
                 rendering, 0.5},
                {"CMYK default_cmyk", srgb, fineCmyk(), tolerance, rendering, 0.5},
                {"CMYK FOGRA39", srgb, fogra39(), tolerance, rendering, 0.5},
                {"sRGB from Adobe RGB", builtIn(BuiltInProfile::AdobeRgb1998), srgb, edge, never, 0.1},
                {"sRGB from sRGB", srgb, srgb, edge, never, 0.1}};
    }

    // A record's profile as a file tificc can read: the record's own file, or the engine profile's bytes.
    static QString profileFile(const ProfileData& record, const QString& name) {
        if (record.builtInProfile == BuiltInProfile::File)
            return record.path;
        const QString path = s_dir->filePath(name);
        Profile p = engineProfile(record);
        return p && ImageFixtures::writeBytes(path, p->buffer()) ? path : QString();
    }

    // The colours tificc's soft proof marks: those that -g changes.
    static Marks lcmsMarks(const QImage& image, const Case& c, RenderingIntent intent) {
        const QString tiff = s_dir->filePath("chart.tif");
        const QString source = profileFile(c.source, "source.icc"), target = profileFile(c.target, "target.icc");
        const QString display =
            profileFile(Global::shared()->profileService->getProfileForDisplay(DisplayData()), "display.icc");
        if (!ImageFixtures::writeTiff(tiff, image, 8, QByteArray()) || source.isEmpty() || target.isEmpty() ||
            display.isEmpty())
            return {};
        QImage out[2];
        for (int checked = 0; checked < 2; ++checked) {
            const QString file = s_dir->filePath(checked ? "checked.tif" : "plain.tif");
            QStringList arguments{"-n",
                                  "-i" + source,
                                  "-o" + display,
                                  "-p" + target,
                                  intent == RenderingIntent::Perceptual ? "-t0" : "-t1",
                                  "-m1",
                                  "-c0",
                                  "-w8"};
            if (checked)
                arguments << "-g";
            if (!PhotoFixtures::run("tificc", arguments << tiff << file))
                return {};
            out[checked] = QImage(file).convertToFormat(QImage::Format_RGB32);
            if (out[checked].size() != image.size())
                return {};
        }
        Marks marks;
        for (const QPoint& p : positions())
            marks.push_back(out[0].pixel(p) != out[1].pixel(p));
        return marks;
    }

    // The colours the proofed half paints: painted in either of two colours, so no proofed colour passes for one.
    static Marks ourMarks(const QImage& image, const Case& c, RenderingIntent intent) {
        QImage painted[2] = {image, image};
        for (int k = 0; k < 2; ++k)
            if (!proof(painted[k], c.source, c.target, intent, true, cWarnings[k]))
                return {};
        Marks marks;
        for (const QPoint& p : positions())
            marks.push_back((painted[0].pixel(p) | 0xff000000u) == cWarnings[0] &&
                            (painted[1].pixel(p) | 0xff000000u) == cWarnings[1]);
        return marks;
    }

    // The exact measures of each colour (CIE 1976): its distance from the target's gamut (the nearest colour of
    // the target's device-to-PCS tables), and how far the target's relative-colorimetric tables move it, to the
    // device and back, in double precision through LittleCMS (what its check measures).
    struct Measures {
        std::vector<double> outside, moved;
    };
    static Measures measures(const QImage& image, const Case& c) {
        Measures m;
        Profile source = engineProfile(c.source), target = engineProfile(c.target);
        std::unique_ptr<tCM_GamutCheckIF> check(
            tCM_GamutCheckIF::createGamutCheck(*target, GamutWarning::cDeviceGamutTolerance));
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        const cmsUInt32Number channels = cmsChannelsOf(cmsGetColorSpace(handle(*target)));
        const cmsUInt32Number device = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
        const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
        const cmsUInt32Number relative = INTENT_RELATIVE_COLORIMETRIC;
        cmsHTRANSFORM toLab = cmsCreateTransform(handle(*source), TYPE_RGB_DBL, lab, TYPE_Lab_DBL, relative, flags);
        cmsHTRANSFORM there = cmsCreateTransform(lab, TYPE_Lab_DBL, handle(*target), device, relative, flags);
        cmsHTRANSFORM back = cmsCreateTransform(handle(*target), device, lab, TYPE_Lab_DBL, relative, flags);
        if (check && toLab && there && back) {
            // Device values in LittleCMS's floating-point ranges: 0..100 for ink, 0..1 for RGB.
            const double full = cmsGetColorSpace(handle(*target)) == cmsSigCmykData ? 100.0 : 1.0;
            for (const QPoint& p : positions()) {
                const QRgb rgb = image.pixel(p);
                const double in[3] = {qRed(rgb) / 255.0, qGreen(rgb) / 255.0, qBlue(rgb) / 255.0};
                cmsCIELab before, after;
                double values[cmsMAXCHANNELS];
                cmsDoTransform(toLab, in, &before, 1);
                cmsDoTransform(there, &before, values, 1);
                for (cmsUInt32Number k = 0; k < channels; ++k)
                    values[k] = std::clamp(values[k], 0.0, full);
                cmsDoTransform(back, values, &after, 1);
                m.moved.push_back(cmsDeltaE(&before, &after));
                m.outside.push_back(check->distance({before.L, before.a, before.b}));
            }
        }
        for (cmsHTRANSFORM t : {toLab, there, back})
            if (t)
                cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        return m;
    }

    static int count(const Marks& marks, std::size_t first, std::size_t n) {
        return int(std::count(marks.begin() + std::ptrdiff_t(first), marks.begin() + std::ptrdiff_t(first + n), true));
    }
};

// The range of a measure over some colours, printed as "low-high" or "-" for none.
struct Range {
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    void add(double v) { low = std::min(low, v), high = std::max(high, v); }
    QString text() const {
        return low > high ? QStringLiteral("-") : QString("%1-%2").arg(low, 0, 'f', 1).arg(high, 0, 'f', 1);
    }
};

} // namespace

TEST_F(GamutAgreement, MarksAsLittleCmsMarksOnColourCharts) {
    const QImage chart = charts();
    const std::size_t colours = positions().size(), cubeColours = colours - cCheckerPatches;
    std::printf("%-28s %-10s  checker patches  cube colours    same    ours only: outside, moved  "
                "lcms2 only: outside, moved\n",
                "output", "intent");
    std::printf("%-28s %-10s  ours  lcms2      ours    lcms2   decision\n", "", "");
    for (const Case& c : cases()) {
        const Measures m = measures(chart, c);
        ASSERT_EQ(m.outside.size(), colours) << c.name;
        for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
            const Marks ours = ourMarks(chart, c, intent);
            const Marks theirs = lcmsMarks(chart, c, intent);
            ASSERT_EQ(ours.size(), colours) << c.name;
            ASSERT_EQ(theirs.size(), colours) << c.name;
            Range range[2][2];
            QStringList patches;
            int same = 0, wrong = 0;
            for (std::size_t i = 0; i < colours; ++i) {
                // How far beyond the nearer of the warning's two limits the colour lies.
                const double beyond = std::max(m.outside[i] - c.outsideLimit, m.moved[i] - c.renderingLimit);
                if (ours[i] ? beyond < -c.slack : beyond > c.slack) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << c.name << ": colour " << i << " ("
                                      << qPrintable(QColor(chart.pixel(positions()[i])).name()) << ") "
                                      << (ours[i] ? "marked" : "not marked") << ", outside " << m.outside[i]
                                      << ", moved " << m.moved[i];
                }
                if (ours[i] == theirs[i]) {
                    ++same;
                    continue;
                }
                range[ours[i] ? 0 : 1][0].add(m.outside[i]);
                range[ours[i] ? 0 : 1][1].add(m.moved[i]);
                if (i < std::size_t(cCheckerPatches))
                    patches << QString("%1%2").arg(i + 1).arg(ours[i] ? " ours" : " lcms2");
            }
            const int oursCube = count(ours, cCheckerPatches, cubeColours);
            const int theirsCube = count(theirs, cCheckerPatches, cubeColours);
            std::printf("%-28s %-10s  %4d  %4d    %6.1f %%  %5.1f %%  %5.1f %%  %-11s %-12s  %-11s %-12s %s\n", c.name,
                        intent == RenderingIntent::Perceptual ? "perceptual" : "relative",
                        count(ours, 0, cCheckerPatches), count(theirs, 0, cCheckerPatches),
                        100.0 * oursCube / double(cubeColours), 100.0 * theirsCube / double(cubeColours),
                        100.0 * same / double(colours), qPrintable(range[0][0].text()), qPrintable(range[0][1].text()),
                        qPrintable(range[1][0].text()), qPrintable(range[1][1].text()),
                        patches.isEmpty() ? "" : qPrintable("patches differ: " + patches.join(", ")));
            EXPECT_EQ(wrong, 0) << c.name << ": decisions against the exact measures";
            // The checks' limits differ: LittleCMS marks a table output's colour once its tables move it by 5.5
            // (unless they also move the moved colour as far), a matrix output's at 1.5, where the warning marks
            // at 2 outside a table output's gamut, at 5.5 of the tables' own error, and at 0.1 on a matrix
            // output's edge. The colours between those limits, spread over the whole cube, stay under 6 %.
            EXPECT_GE(same, int(colours * 94 / 100)) << c.name;
            EXPECT_NEAR(oursCube, theirsCube, double(cubeColours) * 0.06) << c.name;
            EXPECT_LE(patches.size(), 1) << c.name;
        }
    }
}
