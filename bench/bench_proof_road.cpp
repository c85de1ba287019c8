// The road a user waits on: a 24-megapixel image at the default 50 % preview (6 megapixels), converted for the
// original half (source -> display) and the proofed half (source -> output -> display, with and without the gamut
// warning) through the colour services, beside the same conversions done directly with lcms2 (a plain transform
// for the original half; cmsCreateProofingTransform with cmsFLAGS_SOFTPROOFING, and cmsFLAGS_GAMUTCHECK for the
// warning, for the proofed half). Both sides build what they need inside the timed loop, as each request does.
// The display is the default one (sRGB). Each road also runs with its bands on the calling thread alone
// (..._OneThread): the same road on one thread against all of them is its scaling figure. The machine's own limit
// for the same work is lcms2 on every core (Lcms_..._AllCores): one transform made once per image and shared by
// threads converting bands of rows, so the road on all threads is measured against what this machine's cores can
// do, not against one core whose share of a busy machine varies.
#include "ColorServicesV2.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ParallelBands.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int cWidth = 3000;
constexpr int cHeight = 2000;
constexpr double cMegapixels = cWidth * double(cHeight) / 1e6;
const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

ProfileData record(BuiltInProfile which) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Display;
    return p;
}

ProfileData cmykRecord() {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.type = ProfileType::Printer;
    p.path = QString::fromLatin1(cCmykPath);
    return p;
}

// Smooth gradients with noise on top: no two neighbouring pixels alike.
const QImage& testImage() {
    static const QImage image = [] {
        QImage img(cWidth, cHeight, QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < cHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < cWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 28) - 8;
                line[x] = qRgb(qBound(0, x * 255 / cWidth + n, 255), qBound(0, y * 255 / cHeight + n, 255),
                               qBound(0, ((x + y) / 37) % 256 + n, 255));
            }
        }
        return img;
    }();
    return image;
}

// A CMYK photograph's inks as the services carry them (cyan, magenta, yellow, black in the bytes of each pixel):
// the test image's three channels, and black rising across it.
const QImage& inksImage() {
    static const QImage image = [] {
        QImage img = testImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < cHeight; ++y) {
            uchar* line = img.scanLine(y);
            for (int x = 0; x < cWidth; ++x)
                line[4 * x + 3] = uchar((x + 2 * y) * 255 / (cWidth + 2 * cHeight));
        }
        return img;
    }();
    return image;
}

void report(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(cMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// --- through the colour services ---

void road(benchmark::State& state, const ProfileData& source, const ProfileData& target, bool gamut, int threads = 0) {
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    ParallelBands::setMaxThreads(threads);
    const QImage& input = source.path == QLatin1String(cCmykPath) ? inksImage() : testImage();
    for (auto _ : state) {
        QImage image = input;
        if (!colors->colorMatch(image, nullptr, source, target, RenderingIntent::Perceptual, false, true, DisplayData(),
                                gamut, 0xffff0000u, nullptr, nullptr, nullptr, nullptr)) {
            state.SkipWithError("colorMatch failed");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    ParallelBands::setMaxThreads(0);
    report(state);
}

void Road_Original_AdobeRGB(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), ProfileData(), false);
}
void Road_Proof_AdobeRGB_to_sRGB(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), record(BuiltInProfile::SRgb), false);
}
void Road_ProofGamut_AdobeRGB_to_sRGB(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), record(BuiltInProfile::SRgb), true);
}
void Road_Original_sRGB(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), ProfileData(), false);
}
void Road_Proof_sRGB_to_CMYK(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), cmykRecord(), false);
}
void Road_ProofGamut_sRGB_to_CMYK(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), cmykRecord(), true);
}

// A CMYK photograph proofed to the press it was made for, from its own inks; and from the ProPhoto RGB copy such
// photographs were once read into.
void Road_Proof_CMYK_to_CMYK(benchmark::State& s) {
    road(s, cmykRecord(), cmykRecord(), false);
}
void Road_ProofGamut_CMYK_to_CMYK(benchmark::State& s) {
    road(s, cmykRecord(), cmykRecord(), true);
}
void Road_ProofGamut_ProPhoto_to_CMYK(benchmark::State& s) {
    road(s, record(BuiltInProfile::ProPhotoRgb), cmykRecord(), true);
}

void Road_Original_AdobeRGB_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), ProfileData(), false, 1);
}
void Road_Proof_AdobeRGB_to_sRGB_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), record(BuiltInProfile::SRgb), false, 1);
}
void Road_ProofGamut_AdobeRGB_to_sRGB_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), record(BuiltInProfile::SRgb), true, 1);
}
void Road_Original_sRGB_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), ProfileData(), false, 1);
}
void Road_Proof_sRGB_to_CMYK_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), cmykRecord(), false, 1);
}
void Road_ProofGamut_sRGB_to_CMYK_OneThread(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), cmykRecord(), true, 1);
}

// --- lcms2 directly, on one thread and on every core ---

cmsHPROFILE handle(const tCM_ColorProfileIF& p) {
    return static_cast<const tCM_ColorProfile_MAX&>(p).iccProfile();
}

// Rows of one band of the all-cores reference: about the road's band size.
constexpr int cLcmsBandRows = 16;

// lcms2's transform of `in` into `out`, on one thread or on every core (bands of rows handed out one at a time to
// threads sharing the one transform; cmsFLAGS_NOCACHE makes it safe to share).
void transformImage(cmsHTRANSFORM t, const QImage& in, QImage& out, bool allCores) {
    const auto rows = [&](int first, int count) {
        cmsDoTransformLineStride(t, in.constScanLine(first), out.scanLine(first), cWidth, count,
                                 cmsUInt32Number(in.bytesPerLine()), cmsUInt32Number(out.bytesPerLine()), 0, 0);
    };
    if (!allCores) {
        rows(0, cHeight);
        return;
    }
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int band = next++; band * cLcmsBandRows < cHeight; band = next++)
            rows(band * cLcmsBandRows, std::min(cLcmsBandRows, cHeight - band * cLcmsBandRows));
    };
    std::vector<std::thread> helpers;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < cores; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

void lcms(benchmark::State& state, const ProfileData& source, const ProfileData* proof, cmsUInt32Number flags,
          bool allCores = false, cmsUInt32Number inFormat = TYPE_BGRA_8) {
    std::unique_ptr<tCM_ColorProfileIF> src(ColorServicesV2::createEngineProfile(source));
    std::unique_ptr<tCM_ColorProfileIF> display(ColorServicesV2::createEngineProfile(record(BuiltInProfile::SRgb)));
    std::unique_ptr<tCM_ColorProfileIF> target(proof ? ColorServicesV2::createEngineProfile(*proof) : nullptr);
    if (!src || !display || (proof && !target)) {
        state.SkipWithError("no profile");
        return;
    }
    const QImage& in = inFormat == TYPE_CMYK_8 ? inksImage() : testImage();
    for (auto _ : state) {
        QImage out(cWidth, cHeight, QImage::Format_RGB32);
        cmsHTRANSFORM t = target ? cmsCreateProofingTransform(handle(*src), inFormat, handle(*display), TYPE_BGRA_8,
                                                              handle(*target), INTENT_PERCEPTUAL,
                                                              INTENT_RELATIVE_COLORIMETRIC, flags | cmsFLAGS_NOCACHE)
                                 : cmsCreateTransform(handle(*src), inFormat, handle(*display), TYPE_BGRA_8,
                                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!t) {
            state.SkipWithError("no transform");
            return;
        }
        transformImage(t, in, out, allCores);
        cmsDeleteTransform(t);
        benchmark::DoNotOptimize(out.constBits());
    }
    report(state);
}

const ProfileData cSrgbTarget = record(BuiltInProfile::SRgb);
const ProfileData cCmykTarget = cmykRecord();

void Lcms_Original_AdobeRGB(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), nullptr, 0);
}
void Lcms_Proof_AdobeRGB_to_sRGB(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), &cSrgbTarget, cmsFLAGS_SOFTPROOFING);
}
void Lcms_ProofGamut_AdobeRGB_to_sRGB(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), &cSrgbTarget, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK);
}
void Lcms_Original_sRGB(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), nullptr, 0);
}
void Lcms_Proof_sRGB_to_CMYK(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), &cCmykTarget, cmsFLAGS_SOFTPROOFING);
}
void Lcms_ProofGamut_sRGB_to_CMYK(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), &cCmykTarget, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK);
}

void Lcms_ProofGamut_CMYK_to_CMYK_AllCores(benchmark::State& s) {
    lcms(s, cCmykTarget, &cCmykTarget, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK, true, TYPE_CMYK_8);
}
void Lcms_Original_AdobeRGB_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), nullptr, 0, true);
}
void Lcms_Proof_AdobeRGB_to_sRGB_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), &cSrgbTarget, cmsFLAGS_SOFTPROOFING, true);
}
void Lcms_ProofGamut_AdobeRGB_to_sRGB_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::AdobeRgb1998), &cSrgbTarget, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK, true);
}
void Lcms_Original_sRGB_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), nullptr, 0, true);
}
void Lcms_Proof_sRGB_to_CMYK_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), &cCmykTarget, cmsFLAGS_SOFTPROOFING, true);
}
void Lcms_ProofGamut_sRGB_to_CMYK_AllCores(benchmark::State& s) {
    lcms(s, record(BuiltInProfile::SRgb), &cCmykTarget, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK, true);
}

#define ROAD_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
ROAD_BENCHMARK(Road_Original_AdobeRGB);
ROAD_BENCHMARK(Lcms_Original_AdobeRGB);
ROAD_BENCHMARK(Road_Proof_AdobeRGB_to_sRGB);
ROAD_BENCHMARK(Lcms_Proof_AdobeRGB_to_sRGB);
ROAD_BENCHMARK(Road_ProofGamut_AdobeRGB_to_sRGB);
ROAD_BENCHMARK(Lcms_ProofGamut_AdobeRGB_to_sRGB);
ROAD_BENCHMARK(Road_Original_sRGB);
ROAD_BENCHMARK(Lcms_Original_sRGB);
ROAD_BENCHMARK(Road_Proof_sRGB_to_CMYK);
ROAD_BENCHMARK(Lcms_Proof_sRGB_to_CMYK);
ROAD_BENCHMARK(Road_ProofGamut_sRGB_to_CMYK);
ROAD_BENCHMARK(Lcms_ProofGamut_sRGB_to_CMYK);
ROAD_BENCHMARK(Road_Proof_CMYK_to_CMYK);
ROAD_BENCHMARK(Road_ProofGamut_CMYK_to_CMYK);
ROAD_BENCHMARK(Road_ProofGamut_ProPhoto_to_CMYK);
ROAD_BENCHMARK(Lcms_ProofGamut_CMYK_to_CMYK_AllCores);
ROAD_BENCHMARK(Road_Original_AdobeRGB_OneThread);
ROAD_BENCHMARK(Road_Proof_AdobeRGB_to_sRGB_OneThread);
ROAD_BENCHMARK(Road_ProofGamut_AdobeRGB_to_sRGB_OneThread);
ROAD_BENCHMARK(Road_Original_sRGB_OneThread);
ROAD_BENCHMARK(Road_Proof_sRGB_to_CMYK_OneThread);
ROAD_BENCHMARK(Road_ProofGamut_sRGB_to_CMYK_OneThread);
ROAD_BENCHMARK(Lcms_Original_AdobeRGB_AllCores);
ROAD_BENCHMARK(Lcms_Proof_AdobeRGB_to_sRGB_AllCores);
ROAD_BENCHMARK(Lcms_ProofGamut_AdobeRGB_to_sRGB_AllCores);
ROAD_BENCHMARK(Lcms_Original_sRGB_AllCores);
ROAD_BENCHMARK(Lcms_Proof_sRGB_to_CMYK_AllCores);
ROAD_BENCHMARK(Lcms_ProofGamut_sRGB_to_CMYK_AllCores);

} // namespace

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::shared()->initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
