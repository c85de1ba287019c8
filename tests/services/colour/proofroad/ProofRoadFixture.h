/*
 * Starts the engine's shared services once and gives the tests profile records, pictures and the
 * measures that judge a conversion. A test takes a record, hands it to proof() to convert a
 * picture in place, or opens it with engineProfile() and handle() to use the same profile through
 * LittleCMS, then compares two pictures with deltaE00() and sums the differences up with mean()
 * and percentile(). The temporary directory and the coarse profile's path are static, so they
 * exist only between SetUpTestSuite() and TearDownTestSuite().
 */
#pragma once

#include "CoarseCmykProfile.h"
#include "ColorServicesV2.h"
#include "ColorServicesWrapper.h"
#include "DcpTestBuilder.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ProfileService.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <vector>

// A camera profile with two illuminants, written as a file into dir: the temperature chooses the blend of its
// matrices. Empty when it cannot be written.
inline QString writeCameraProfile(const QTemporaryDir& dir) {
    // The two matrices differ clearly, so a change in the blend shows in the converted colours;
    // with equal matrices the temperature would have no effect.
    const double underA[9] = {1.3, -0.2, -0.1, -0.3, 1.3, 0.0, 0.0, 0.1, 0.6};
    const double underD65[9] = {0.9, 0.1, 0.0, -0.1, 1.1, 0.0, 0.0, -0.1, 1.2};
    DcpTestBuilder dcp;
    dcp.matrix(50721, underA).matrix(50722, underD65).shortValue(50778, 17).shortValue(50779, 21);
    const QString path = dir.filePath("camera.dcp");
    return ImageFixtures::writeBytes(path, dcp.build()) ? path : QString();
}

// What the proof-road tests share: the registry, profile records and their lcms2 handles (the same bytes the
// road converts with), the photographs, and colour differences in the display's L*a*b*.
class ProofRoadFixture : public ::testing::Test {
protected:
    using Profile = std::unique_ptr<tCM_ColorProfileIF>;

    // Runs once for each suite derived from this fixture. The services outlive a suite and are
    // initialised only if one of them is still absent.
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
        if (!s_dir) {
            s_dir = new QTemporaryDir;
            s_coarse = s_dir->filePath("coarse-cmyk.icc");
            ImageFixtures::writeBytes(s_coarse,
                                      CoarseCmykProfile::make(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc"));
        }
    }
    static void TearDownTestSuite() {
        // Deleting the object removes the directory with the coarse profile in it. The null
        // pointer makes the next suite in the same process build both again.
        delete s_dir;
        s_dir = nullptr;
    }

    static ProfileData builtIn(BuiltInProfile which) {
        ProfileData p;
        p.builtInProfile = which;
        p.type = ProfileType::Display;
        p.colorSpace = ProfileColorSpace::Rgb;
        return p;
    }
    // Only fills in the record; the file at path is not opened here.
    static ProfileData printer(const QString& path) {
        ProfileData p;
        p.builtInProfile = BuiltInProfile::File;
        p.type = ProfileType::Printer;
        p.colorSpace = ProfileColorSpace::Cmyk;
        p.path = path;
        return p;
    }
    // Fine tables: Ghostscript's default CMYK profile and ArgyllCMS's FOGRA39; coarse: 5^4 and 9^3 points.
    static ProfileData fineCmyk() { return printer(ImageFixtures::cmykProfilePath()); }
    static ProfileData fogra39() { return printer(QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc")); }
    // Needs SetUpTestSuite() to have run, as the path is empty before it.
    static ProfileData coarseCmyk() { return printer(s_coarse); }

    // A file that cannot be read gives a null image, so callers can test isNull().
    static QImage photo(const char* name) {
        return QImage(QStringLiteral(VD_SOURCE_DIR "/tests/services/colour/proofroad/data/%1.png").arg(QLatin1String(name)))
            .convertToFormat(QImage::Format_RGB32);
    }
    // Colours across the whole RGB cube, a row after another.
    static QImage cube(int steps, int width) {
        // Blue changes fastest, then green, then red. steps must be at least 2, or the division by
        // steps - 1 is by zero. With 18 steps the levels are exact multiples of 15: 0, 15, 30 up
        // to 255.
        std::vector<QRgb> colours;
        for (int r = 0; r < steps; ++r)
            for (int g = 0; g < steps; ++g)
                for (int b = 0; b < steps; ++b)
                    colours.push_back(qRgb(r * 255 / (steps - 1), g * 255 / (steps - 1), b * 255 / (steps - 1)));
        // The row count is rounded up so that a last, partly filled row fits: 5832 colours at
        // width 108 fill 54 rows exactly, while width 100 would take 59 rows and leave 68 pixels
        // grey.
        QImage image(width, int((colours.size() + std::size_t(width) - 1) / std::size_t(width)), QImage::Format_RGB32);
        image.fill(Qt::gray);
        for (std::size_t i = 0; i < colours.size(); ++i)
            image.setPixel(int(i % std::size_t(width)), int(i / std::size_t(width)), colours[i]);
        return image;
    }

    // The caller owns the profile and must keep it alive while its lcms2 handle is in use.
    static Profile engineProfile(const ProfileData& record) {
        return Profile(ColorServicesV2::createEngineProfile(record));
    }
    // Asks with the same default DisplayData as proof(), so the differences are measured on the
    // display the proof was made for.
    static Profile displayProfile() {
        return engineProfile(Global::shared()->profileService->getProfileForDisplay(DisplayData()));
    }
    // The cast is unchecked: the profile must really be a tCM_ColorProfile_MAX. Callers do not
    // close the handle.
    static cmsHPROFILE handle(const tCM_ColorProfileIF& profile) {
        return static_cast<const tCM_ColorProfile_MAX&>(profile).iccProfile();
    }

    // The proofed half as the preview asks for it.
    static bool proof(QImage& image, const ProfileData& source, const ProfileData& target, RenderingIntent intent,
                      bool gamutWarning = false, unsigned int colour = 0xffff00ffu) {
        // The image is both input and output, so a test that still needs the original passes a
        // copy.
        return Global::shared()->colorServicesWrapper->colorMatch(image, nullptr, source, target, intent, false, true,
                                                                  DisplayData(), gamutWarning, colour, nullptr, nullptr,
                                                                  nullptr, nullptr);
    }

    // CIEDE2000 between the pixels of two images shown on the display.
    static std::vector<double> deltaE00(const QImage& a, const QImage& b) {
        // The result has one value for each pixel of a, row by row; b must be at least as large as
        // a.
        Profile display = displayProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // Optimisation is off so that lcms2 does not swap the double-precision steps for
        // approximate ones, which would add an error of their own to the small differences
        // measured.
        cmsHTRANSFORM toLab = cmsCreateTransform(handle(*display), TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        std::vector<double> out;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const double rgb[2][3] = {{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0},
                                          {qRed(q) / 255.0, qGreen(q) / 255.0, qBlue(q) / 255.0}};
                cmsCIELab l[2];
                cmsDoTransform(toLab, rgb, l, 2);
                out.push_back(cmsCIE2000DeltaE(&l[0], &l[1], 1.0, 1.0, 1.0));
            }
        cmsDeleteTransform(toLab);
        cmsCloseProfile(lab);
        return out;
    }
    static double mean(const std::vector<double>& v) {
        double s = 0.0;
        for (double d : v)
            s += d;
        return v.empty() ? 0.0 : s / double(v.size());
    }
    static double percentile(std::vector<double> v, double p) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        // The index is cut down to a whole number and held inside the vector: for 5832 values,
        // 0.99 gives 5773.68 and so index 5773, while 1.0 gives 5832, which is held at 5831, the
        // maximum.
        return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_coarse;
};
