// The gamut warning of a proof to a CMYK printer profile, against LittleCMS's own gamut check
// (cmsFLAGS_GAMUTCHECK): colours clearly outside are marked, colours the printer reproduces are not unless its own
// tables send them visibly elsewhere, and on photographs the marked share stays near LittleCMS's.

#include "GamutWarning.h"
#include "ProofRoadFixture.h"

#include <QColor>
#include <cstdio>

namespace {

constexpr unsigned int cWarning = 0xffff00ffu;

bool warned(QRgb pixel) {
    return (pixel | 0xff000000u) == cWarning;
}

class CmykGamutWarning : public ProofRoadFixture {
protected:
    std::vector<ProfileData> printers() const { return {fineCmyk(), fogra39(), coarseCmyk()}; }
    // Where LittleCMS's check is a fair reference for the gamut: the profile itself for fine tables. Coarse tables
    // do not round-trip within its thresholds (it marks printable colours and misses saturated ones), so the
    // coarse profile's gamut is held to the fine profile its tables were sampled from, whose gamut is the same.
    static ProfileData reference(const ProfileData& printer) {
        return printer.path == coarseCmyk().path ? fogra39() : printer;
    }
    // What the warning should mark, from other tools: what LittleCMS's check marks on the reference (`theirs`), and
    // what the printer's own tables move by more than the warning lets them (`moved`, in double precision).
    static std::vector<bool> expected(const QImage& theirs, const std::vector<double>& moved) {
        std::vector<bool> marks;
        for (int i = 0; i < theirs.width() * theirs.height(); ++i)
            marks.push_back(warned(theirs.pixel(i % theirs.width(), i / theirs.width())) ||
                            moved[std::size_t(i)] > GamutWarning::cDeviceRenderingTolerance);
        return marks;
    }

    // LittleCMS's soft proof with its gamut check, the alarm in the warning colour.
    static QImage lcmsWarning(const QImage& image, const ProfileData& target, RenderingIntent intent) {
        Profile source = engineProfile(builtIn(BuiltInProfile::SRgb));
        Profile printer = engineProfile(target);
        Profile display = displayProfile();
        cmsUInt16Number alarm[cmsMAXCHANNELS] = {0xffff, 0, 0xffff};
        cmsSetAlarmCodes(alarm);
        const cmsUInt32Number lcmsIntent =
            intent == RenderingIntent::Perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
        cmsHTRANSFORM t = cmsCreateProofingTransform(handle(*source), TYPE_BGRA_8, handle(*display), TYPE_BGRA_8,
                                                     handle(*printer), lcmsIntent, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK | cmsFLAGS_NOCACHE);
        QImage out(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            cmsDoTransform(t, image.constScanLine(y), out.scanLine(y), cmsUInt32Number(image.width()));
        cmsDeleteTransform(t);
        return out;
    }

    // A relative-colorimetric transform in double precision without lcms2's optimisations.
    static cmsHTRANSFORM exact(cmsHPROFILE from, cmsUInt32Number in, cmsHPROFILE to, cmsUInt32Number out) {
        return cmsCreateTransform(from, in, to, out, INTENT_RELATIVE_COLORIMETRIC,
                                  cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }

    // How far the printer's relative-colorimetric tables move each colour on the way there and back (CIE 1976),
    // in double precision.
    static std::vector<double> roundTrip(const QImage& image, const ProfileData& target) {
        Profile source = engineProfile(builtIn(BuiltInProfile::SRgb));
        Profile printer = engineProfile(target);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = exact(handle(*source), TYPE_RGB_DBL, lab, TYPE_Lab_DBL);
        cmsHTRANSFORM toInk = exact(lab, TYPE_Lab_DBL, handle(*printer), TYPE_CMYK_DBL);
        cmsHTRANSFORM back = exact(handle(*printer), TYPE_CMYK_DBL, lab, TYPE_Lab_DBL);
        std::vector<double> out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const double rgb[3] = {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
                cmsCIELab before, after;
                double ink[4];
                cmsDoTransform(toLab, rgb, &before, 1);
                cmsDoTransform(toInk, &before, ink, 1);
                for (double& v : ink)
                    v = std::clamp(v, 0.0, 100.0);
                cmsDoTransform(back, ink, &after, 1);
                out.push_back(cmsDeltaE(&before, &after));
            }
        cmsDeleteTransform(toLab);
        cmsDeleteTransform(toInk);
        cmsDeleteTransform(back);
        cmsCloseProfile(lab);
        return out;
    }

    // sRGB colours that the printer reproduces: its device-to-L*a*b* tables on ink values well inside (no ink
    // at 0 or full, at most 300 % in all), kept where they lie inside sRGB with room to spare.
    static QImage printable(const ProfileData& target) {
        Profile source = engineProfile(builtIn(BuiltInProfile::SRgb));
        Profile printer = engineProfile(target);
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toLab = exact(handle(*printer), TYPE_CMYK_DBL, lab, TYPE_Lab_DBL);
        cmsHTRANSFORM toRgb = exact(lab, TYPE_Lab_DBL, handle(*source), TYPE_RGB_DBL);
        std::vector<QRgb> colours;
        for (double c = 10; c <= 90; c += 10)
            for (double m = 10; m <= 90; m += 10)
                for (double y = 10; y <= 90; y += 10)
                    for (double k = 5; k <= 65; k += 20) {
                        if (c + m + y + k > 300)
                            continue;
                        const double ink[4] = {c, m, y, k};
                        cmsCIELab l;
                        double rgb[3];
                        cmsDoTransform(toLab, ink, &l, 1);
                        cmsDoTransform(toRgb, &l, rgb, 1);
                        if (std::all_of(rgb, rgb + 3, [](double v) { return v > 0.03 && v < 0.97; }))
                            colours.push_back(qRgb(int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)),
                                                   int(std::lround(rgb[2] * 255))));
                    }
        cmsDeleteTransform(toLab);
        cmsDeleteTransform(toRgb);
        cmsCloseProfile(lab);
        QImage image(64, int((colours.size() + 63) / 64), QImage::Format_RGB32);
        image.fill(Qt::gray);
        for (std::size_t i = 0; i < colours.size(); ++i)
            image.setPixel(int(i % 64), int(i / 64), colours[i]);
        return image;
    }

    // Saturated colours of every hue: most leave what inks can print.
    static QImage hueSweep() {
        QImage image(360, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QColor::fromHsvF(x / 360.0, 0.25 + 0.75 * y / 47.0, 1.0 - 0.4 * (y % 2)).rgb());
        return image;
    }

    static double share(const QImage& image) {
        long marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marked += warned(image.pixel(x, y));
        return double(marked) / double(image.width() * image.height());
    }
};

} // namespace

TEST_F(CmykGamutWarning, ClearlyOutsideIsMarked) {
    const QImage sweep = hueSweep();
    for (const ProfileData& printer : printers())
        for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
            QImage ours = sweep;
            ASSERT_TRUE(proof(ours, builtIn(BuiltInProfile::SRgb), printer, intent, true, cWarning));
            const QImage theirs = lcmsWarning(sweep, reference(printer), intent);
            const std::vector<double> moved = roundTrip(sweep, reference(printer));
            // Clearly outside: LittleCMS marks it too, and the round trip moves it by more than 10.
            long clearly = 0, marked = 0;
            for (int i = 0; i < sweep.width() * sweep.height(); ++i) {
                const int x = i % sweep.width(), y = i / sweep.width();
                if (!warned(theirs.pixel(x, y)) || moved[std::size_t(i)] <= 10.0)
                    continue;
                ++clearly;
                marked += warned(ours.pixel(x, y));
            }
            std::printf("%-40s %-22s hue sweep: ours %5.1f %%, lcms2 %5.1f %%; clearly outside %ld, marked %ld\n",
                        qPrintable(printer.path.section('/', -1)), qPrintable(renderingIntentName(intent)),
                        100 * share(ours), 100 * share(theirs), clearly, marked);
            EXPECT_GT(clearly, sweep.width() * sweep.height() / 5);
            EXPECT_GE(marked, clearly * 995 / 1000) << qPrintable(printer.path);
        }
}

TEST_F(CmykGamutWarning, WhatThePrinterReproducesIsNotMarkedUnlessItsTablesMoveIt) {
    const double limit = GamutWarning::cDeviceRenderingTolerance;
    for (const ProfileData& printer : printers()) {
        const QImage colours = printable(printer);
        const int n = colours.width() * colours.height();
        ASSERT_GT(n, 300);
        // How far the printer's own tables move each colour: fine tables keep nearly all well within the limit,
        // coarse ones send a share far beyond it (a unit either side is left to the warning's table).
        const std::vector<double> moved = roundTrip(colours, printer);
        for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
            QImage ours = colours;
            ASSERT_TRUE(proof(ours, builtIn(BuiltInProfile::SRgb), printer, intent, true, cWarning));
            const QImage theirs = lcmsWarning(colours, printer, intent);
            int kept = 0, keptMarked = 0, sent = 0, sentMarked = 0;
            for (int i = 0; i < n; ++i) {
                const bool marked = warned(ours.pixel(i % colours.width(), i / colours.width()));
                if (moved[std::size_t(i)] < limit - 1.0)
                    ++kept, keptMarked += marked;
                else if (moved[std::size_t(i)] > limit + 1.0)
                    ++sent, sentMarked += marked;
            }
            std::printf("%-40s %-22s printable colours: ours %5.2f %%, lcms2 %5.2f %%; moved beyond %.1f by the "
                        "tables %5.2f %%, of which marked %5.1f %%\n",
                        qPrintable(printer.path.section('/', -1)), qPrintable(renderingIntentName(intent)),
                        100 * share(ours), 100 * share(theirs), limit, 100.0 * sent / n,
                        sent ? 100.0 * sentMarked / sent : 100.0);
            EXPECT_LE(keptMarked, kept * 5 / 1000) << qPrintable(printer.path);
            EXPECT_GE(sentMarked, sent * 99 / 100) << qPrintable(printer.path);
        }
    }
}

TEST_F(CmykGamutWarning, PhotographsAreMarkedAboutAsLittleCmsMarksThem) {
    for (const char* name : {"astronaut", "coffee", "rose"}) {
        const QImage image = photo(name);
        for (const ProfileData& printer : printers()) {
            const std::vector<double> moved = roundTrip(image, printer);
            for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
                QImage ours = image;
                ASSERT_TRUE(proof(ours, builtIn(BuiltInProfile::SRgb), printer, intent, true, cWarning));
                const QImage theirs = lcmsWarning(image, reference(printer), intent);
                const std::vector<bool> wanted = expected(theirs, moved);
                long agree = 0, wantedCount = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const bool w = wanted[std::size_t(y * image.width() + x)];
                        agree += warned(ours.pixel(x, y)) == w;
                        wantedCount += w;
                    }
                const double pixels = double(image.width() * image.height());
                const double agreement = double(agree) / pixels;
                std::printf("%-10s %-40s %-22s ours %5.1f %%, lcms2 %5.1f %%, lcms2 or moved %5.1f %%, same decision "
                            "%5.1f %%\n",
                            name, qPrintable(printer.path.section('/', -1)), qPrintable(renderingIntentName(intent)),
                            100 * share(ours), 100 * share(theirs), 100 * double(wantedCount) / pixels,
                            100 * agreement);
                EXPECT_NEAR(share(ours), double(wantedCount) / pixels, 0.05) << name << " " << qPrintable(printer.path);
                EXPECT_GE(agreement, 0.9) << name << " " << qPrintable(printer.path);
            }
        }
    }
}
