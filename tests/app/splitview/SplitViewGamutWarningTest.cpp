// A wide-gamut image through the real road: the proofed half with the gamut warning on differs from the original
// half exactly where the output profile cannot reproduce the colour, for an RGB and for a CMYK output. Which colours
// clip is decided by LittleCMS itself, apart from the application's colour engine: an unbounded floating-point
// conversion to sRGB, and the colour difference of the round trip through the CMYK profile.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "SettingsService.h"
#include "SplitViewTextureWidget.h"

#include <lcms2.h>

#include <QList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using namespace SplitViewTestSupport;

constexpr int block = 8;
const QRgb warning = qRgb(0xFF, 0x00, 0xFF);

// The fixture's colours, in ROMM RGB (the wide-gamut space it embeds): muted mid-tones that every output holds,
// primaries far outside both outputs, a blue inside sRGB but outside the press and a dark cyan the other way round.
const QList<QRgb> colours{qRgb(128, 128, 128), qRgb(100, 80, 60),   qRgb(90, 110, 70),   qRgb(140, 100, 110),
                          qRgb(60, 70, 90),    qRgb(110, 120, 100), qRgb(150, 130, 110), qRgb(255, 0, 0),
                          qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(0, 200, 200),   qRgb(78, 43, 196),
                          qRgb(74, 114, 117)};

// LittleCMS handles that close themselves.
using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

Profile profileFrom(const QByteArray& bytes) {
    return Profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())), &cmsCloseProfile);
}

Transform transform(const Profile& from, cmsUInt32Number inFormat, const Profile& to, cmsUInt32Number outFormat) {
    return Transform(cmsCreateTransform(from.get(), inFormat, to.get(), outFormat, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE),
                     &cmsDeleteTransform);
}

// Whether a ROMM colour clips in the output: true, false, or none when it lies too near the edge to tell.
using Oracle = std::function<std::optional<bool>(QRgb)>;

double unit(int v) {
    return v / 255.0;
}

class SplitViewGamutWarning : public SplitViewTest {
protected:
    void SetUp() override { writeStrip(colours); }

    // The fixture's blocks, side by side.
    void writeStrip(const QList<QRgb>& blocks) {
        QImage strip(block * int(blocks.size()), block, QImage::Format_RGB32);
        for (int i = 0; i < blocks.size(); ++i)
            for (int y = 0; y < block; ++y)
                for (int x = 0; x < block; ++x)
                    strip.setPixel(i * block + x, y, blocks[i]);
        path = dir.filePath(QStringLiteral("wide.png"));
        ASSERT_TRUE(writePng(path, strip, readFile(QString::fromLatin1(rommProfileFile))));

        SettingsService* s = Global::shared()->settingsService;
        s->gamutWarningEnabled = true;
        s->gamutWarningColor = QColor(warning);
        s->save();
    }

    // Unbounded: a matrix-shaper conversion in floating point keeps values outside 0..1.
    static std::optional<bool> clipsInSrgb(QRgb colour) {
        const Profile romm = profileFrom(readFile(QString::fromLatin1(rommProfileFile)));
        const Profile srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
        const Transform toSrgb = transform(romm, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL);
        const double in[3] = {unit(qRed(colour)), unit(qGreen(colour)), unit(qBlue(colour))};
        double out[3] = {0, 0, 0};
        cmsDoTransform(toSrgb.get(), in, out, 1);
        const auto [low, high] = std::minmax({out[0], out[1], out[2]});
        if (low < -0.02 || high > 1.02)
            return true;
        if (low > 0.02 && high < 0.98)
            return false;
        return std::nullopt;
    }

    // Out of the press's gamut when the round trip through its CMYK moves the colour far; inside when it comes
    // back close with no ink at nought or full.
    static std::optional<bool> clipsInCmyk(QRgb colour) {
        const Profile romm = profileFrom(readFile(QString::fromLatin1(rommProfileFile)));
        const Profile press = profileFrom(readFile(QString::fromLatin1(cmykProfileFile)));
        const Profile lab(cmsCreateLab4Profile(nullptr), &cmsCloseProfile);
        const Transform toCmyk = transform(romm, TYPE_RGB_DBL, press, TYPE_CMYK_DBL);
        const Transform toLab = transform(romm, TYPE_RGB_DBL, lab, TYPE_Lab_DBL);
        const Transform pressToLab = transform(press, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL);
        const double in[3] = {unit(qRed(colour)), unit(qGreen(colour)), unit(qBlue(colour))};
        double cmyk[4] = {0, 0, 0, 0};
        cmsCIELab direct{}, back{};
        cmsDoTransform(toCmyk.get(), in, cmyk, 1);
        cmsDoTransform(toLab.get(), in, &direct, 1);
        cmsDoTransform(pressToLab.get(), cmyk, &back, 1);
        const double dE = cmsDeltaE(&direct, &back);
        if (dE > 5)
            return true;
        if (dE < 2)
            return false;
        return std::nullopt;
    }

    // Block by block: the warning colour exactly where the oracle says the colour clips, elsewhere the original
    // half's colour within the conversion's rounding.
    void expectWarningExactlyWhereItClips(const Oracle& clips, int tolerance, int expectedClipped) {
        expectWarningExactlyWhereItClips(colours, clips, tolerance, expectedClipped);
    }
    void expectWarningExactlyWhereItClips(const QList<QRgb>& blocks, const Oracle& clips, int tolerance,
                                          int expectedClipped) {
        const QImage original = leftImage().convertToFormat(QImage::Format_RGB32);
        const QImage proof = rightImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(original.size(), QSize(block * int(blocks.size()), block));
        ASSERT_EQ(proof.size(), original.size());
        int clipped = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            const std::optional<bool> out = clips(blocks[i]);
            SCOPED_TRACE(testing::Message() << "colour " << i << " #" << std::hex << (blocks[i] & 0xFFFFFF));
            ASSERT_TRUE(out.has_value()) << "the fixture's colour lies too near the gamut's edge to tell";
            clipped += *out ? 1 : 0;
            int worst = 0;
            bool warned = true, anyWarned = false;
            for (int y = 0; y < block; ++y) {
                for (int x = i * block; x < (i + 1) * block; ++x) {
                    const QRgb p = proof.pixel(x, y);
                    const QRgb o = original.pixel(x, y);
                    const bool isWarning = (p & 0xFFFFFF) == (warning & 0xFFFFFF);
                    warned = warned && isWarning;
                    anyWarned = anyWarned || isWarning;
                    worst = std::max({worst, std::abs(qRed(p) - qRed(o)), std::abs(qGreen(p) - qGreen(o)),
                                      std::abs(qBlue(p) - qBlue(o))});
                    EXPECT_NE(o & 0xFFFFFF, warning & 0xFFFFFF);
                }
            }
            if (*out) {
                EXPECT_TRUE(warned) << "clips, so every pixel shows the warning";
            } else {
                EXPECT_FALSE(anyWarned) << "inside the gamut, so no pixel shows the warning";
                EXPECT_LE(worst, tolerance) << "and the proof keeps the original's colour";
            }
        }
        EXPECT_EQ(clipped, expectedClipped);
    }

    QString path;
};

TEST_F(SplitViewGamutWarning, MarksExactlyTheColoursSrgbCannotHold) {
    pickOutputProfile(profileNamed("sRGB"));
    ASSERT_TRUE(showImage(path));
    EXPECT_TRUE(view.currentPreviewKey().endsWith(QStringLiteral("_Perceptual_GamutOn_#ff00ff")));
    // The four primaries, the cyan and the press's cyan fall outside sRGB; the blue is one of sRGB's own.
    expectWarningExactlyWhereItClips(clipsInSrgb, 2, 5);
}

TEST_F(SplitViewGamutWarning, MarksExactlyTheColoursThePressCannotPrint) {
    ASSERT_TRUE(showImage(path));
    pickOutputProfile(cmykProfile());
    ASSERT_TRUE(settle());
    pickIntent(RenderingIntent::RelativeColorimetric);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view.currentPreviewKey().endsWith(QStringLiteral("_Relative Colorimetric_GamutOn_#ff00ff")));
    expectWarningExactlyWhereItClips(clipsInCmyk, 6, 5);

    // Without the warning the same proof shows its nearest printable colours there instead.
    const QImage warned = rightImage();
    Global::shared()->settingsService->gamutWarningEnabled = false;
    Global::shared()->settingsService->save();
    ASSERT_TRUE(settle());
    const QImage plain = rightImage().convertToFormat(QImage::Format_RGB32);
    const QImage warnedRgb = warned.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < colours.size(); ++i) {
        const QRgb p = plain.pixel(i * block + 3, 3);
        const QRgb w = warnedRgb.pixel(i * block + 3, 3);
        EXPECT_NE(p & 0xFFFFFF, warning & 0xFFFFFF) << i;
        if (!*clipsInCmyk(colours[i])) {
            EXPECT_EQ(p, w) << i;
        }
    }
}

// This light cyan comes back from the press's CMYK within 0.3 of a Delta E, without black ink: a rule that marks
// every pixel with an ink at nought whose round trip moves it at all would paint it.
TEST_F(SplitViewGamutWarning, APrintableCyanWithoutBlackIsNotMarked) {
    const QList<QRgb> cyan{qRgb(89, 134, 186), qRgb(98, 146, 185)};
    writeStrip(cyan);
    ASSERT_TRUE(showImage(path));
    pickOutputProfile(cmykProfile());
    ASSERT_TRUE(settle());
    pickIntent(RenderingIntent::RelativeColorimetric);
    ASSERT_TRUE(settle());
    expectWarningExactlyWhereItClips(cyan, clipsInCmyk, 6, 0);
}

} // namespace
