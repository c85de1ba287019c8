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
//
// The engine keeps what it built (LittleCMS's transforms, the tables of chained steps) for the next conversion of
// the same profiles and intents. Every road here but the ..._Again ones lets all of it go before each iteration
// (outside the timing), so that it builds everything it needs, as before anything was kept and as lcms2's side does:
// the first proof of a kind. ..._Again converts with what the iteration before kept: a second click on the same
// photograph. ChangeIntent_... and ChangeOutput_... proof a CMYK photograph of 6 or 24 megapixels (at the 100 %
// preview) after the proof before it with another intent or to another press: what that one built and what the
// new one shares with it (the step to the display) is kept, nothing of the new one; beside each, lcms2's own
// soft-proofing transform for the new setting, built and run on every core.
#include "ColorRoadPlan.h"
#include "ColorServicesV2.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ParallelBands.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorWorld_MAX.h"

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
const char* const cFogra39Path = VD_SOURCE_DIR "/tests/engine/data/fogra39.icc";

// What the engine kept from earlier conversions goes: the next one builds everything.
void forgetKept() {
    tCM_ColorChainIF::forgetKeptTables();
    tCM_ColorWorld_MAX::forgetKeptTransforms();
}

ProfileData record(BuiltInProfile which) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Display;
    return p;
}

ProfileData printerRecord(const char* path) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.type = ProfileType::Printer;
    p.path = QString::fromLatin1(path);
    return p;
}
ProfileData cmykRecord() {
    return printerRecord(cCmykPath);
}

// Smooth gradients with noise on top: no two neighbouring pixels alike.
QImage makeTestImage(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            line[x] = qRgb(qBound(0, x * 255 / width + n, 255), qBound(0, y * 255 / height + n, 255),
                           qBound(0, ((x + y) / 37) % 256 + n, 255));
        }
    }
    return img;
}
const QImage& testImage() {
    static const QImage image = makeTestImage(cWidth, cHeight);
    return image;
}

// A CMYK photograph's inks as the services carry them (cyan, magenta, yellow, black in the bytes of each pixel):
// the test image's three channels, and black rising across it.
QImage makeInksImage(int width, int height) {
    QImage img = makeTestImage(width, height).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[4 * x + 3] = uchar((x + 2 * y) * 255 / (width + 2 * height));
    }
    return img;
}
const QImage& inksImage() {
    static const QImage image = makeInksImage(cWidth, cHeight);
    return image;
}
// The same at 24 megapixels: a camera's CMYK photograph at the 100 % preview.
const QImage& inksImage24() {
    static const QImage image = makeInksImage(2 * cWidth, 2 * cHeight);
    return image;
}

void report(benchmark::State& state, double megapixels = cMegapixels) {
    state.counters["MP/s"] = benchmark::Counter(megapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

// --- through the colour services ---

bool isCmyk(const ProfileData& p) {
    return p.builtInProfile == BuiltInProfile::File && p.type == ProfileType::Printer;
}

void road(benchmark::State& state, const ProfileData& source, const ProfileData& target, bool gamut, int threads = 0,
          bool again = false) {
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    ParallelBands::setMaxThreads(threads);
    const QImage& input = isCmyk(source) ? inksImage() : testImage();
    forgetKept();
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            forgetKept();
            state.ResumeTiming();
        }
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
void Road_Proof_CMYK_to_sRGB(benchmark::State& s) {
    road(s, cmykRecord(), record(BuiltInProfile::SRgb), false);
}
void Road_ProofGamut_ProPhoto_to_CMYK(benchmark::State& s) {
    road(s, record(BuiltInProfile::ProPhotoRgb), cmykRecord(), true);
}
// The same proofs again, with what the one before kept: a second click on the same photograph; and an RGB
// photograph's for comparison.
void Road_Proof_CMYK_to_CMYK_Again(benchmark::State& s) {
    road(s, cmykRecord(), cmykRecord(), false, 0, true);
}
void Road_ProofGamut_CMYK_to_CMYK_Again(benchmark::State& s) {
    road(s, cmykRecord(), cmykRecord(), true, 0, true);
}
void Road_Original_CMYK(benchmark::State& s) {
    road(s, cmykRecord(), ProfileData(), false);
}
void Road_Original_CMYK_Again(benchmark::State& s) {
    road(s, cmykRecord(), ProfileData(), false, 0, true);
}
void Road_Proof_sRGB_to_CMYK_Again(benchmark::State& s) {
    road(s, record(BuiltInProfile::SRgb), cmykRecord(), false, 0, true);
}
void Road_Proof_AdobeRGB_to_sRGB_Again(benchmark::State& s) {
    road(s, record(BuiltInProfile::AdobeRgb1998), record(BuiltInProfile::SRgb), false, 0, true);
}

// A change of the proof of a CMYK photograph (default_cmyk.icc) of `image`'s size: each iteration proofs it with
// the next setting of `settings` after the one before (kept), then lets go of what the engine kept before it, so
// that the next iteration finds only its predecessor's. Against lcms2's own soft-proofing transform of each setting
// on every core (changeLcms).
struct Setting {
    ProfileData target;
    RenderingIntent intent;
};
void change(benchmark::State& state, const QImage& image, const std::vector<Setting>& settings) {
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    const ProfileData source = cmykRecord();
    forgetKept();
    std::size_t next = 0;
    const auto proof = [&](const Setting& setting) {
        QImage converted = image;
        const bool ok = colors->colorMatch(converted, nullptr, source, setting.target, setting.intent, false, true,
                                           DisplayData(), false, 0xffff0000u, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(converted.constBits());
        return ok;
    };
    // The setting shown before the first iteration.
    if (!proof(settings.back())) {
        state.SkipWithError("colorMatch failed");
        return;
    }
    for (auto _ : state) {
        const Setting& setting = settings[next];
        if (!proof(setting)) {
            state.SkipWithError("colorMatch failed");
            return;
        }
        state.PauseTiming();
        // Only this setting's conversions stay: the next iteration is a change from it.
        forgetKept();
        proof(setting);
        next = (next + 1) % settings.size();
        state.ResumeTiming();
    }
    report(state, image.width() * double(image.height()) / 1e6);
}

std::vector<Setting> intentsTo(const ProfileData& target) {
    return {{target, RenderingIntent::Perceptual},
            {target, RenderingIntent::RelativeColorimetric},
            {target, RenderingIntent::Saturation},
            {target, RenderingIntent::AbsoluteColorimetric}};
}
std::vector<Setting> presses() {
    return {{cmykRecord(), RenderingIntent::Perceptual}, {printerRecord(cFogra39Path), RenderingIntent::Perceptual}};
}

void Road_ChangeIntent_CMYK_6MP(benchmark::State& s) {
    change(s, inksImage(), intentsTo(cmykRecord()));
}
void Road_ChangeIntent_CMYK_24MP(benchmark::State& s) {
    change(s, inksImage24(), intentsTo(cmykRecord()));
}
void Road_ChangeOutput_CMYK_6MP(benchmark::State& s) {
    change(s, inksImage(), presses());
}
void Road_ChangeOutput_CMYK_24MP(benchmark::State& s) {
    change(s, inksImage24(), presses());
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
    const int width = in.width();
    const int height = in.height();
    const auto rows = [&](int first, int count) {
        cmsDoTransformLineStride(t, in.constScanLine(first), out.scanLine(first), cmsUInt32Number(width),
                                 cmsUInt32Number(count), cmsUInt32Number(in.bytesPerLine()),
                                 cmsUInt32Number(out.bytesPerLine()), 0, 0);
    };
    if (!allCores) {
        rows(0, height);
        return;
    }
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int band = next++; band * cLcmsBandRows < height; band = next++)
            rows(band * cLcmsBandRows, std::min(cLcmsBandRows, height - band * cLcmsBandRows));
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

// lcms2's number of the program's intent, as the road gives it to its worlds.
cmsUInt32Number lcmsIntent(RenderingIntent intent) {
    return tCM_ColorWorld_MAX::convertRenderingIntent(
        tCM_ColorWorldIF::eRenderingIntent(ColorRoadPlan::engineIntent(intent)));
}

// lcms2's soft proof of the CMYK photograph for each setting in turn, built and run on every core.
void changeLcms(benchmark::State& state, const QImage& image, const std::vector<Setting>& settings) {
    std::unique_ptr<tCM_ColorProfileIF> src(ColorServicesV2::createEngineProfile(cmykRecord()));
    std::unique_ptr<tCM_ColorProfileIF> display(ColorServicesV2::createEngineProfile(record(BuiltInProfile::SRgb)));
    std::vector<std::unique_ptr<tCM_ColorProfileIF>> targets;
    for (const Setting& setting : settings)
        targets.emplace_back(ColorServicesV2::createEngineProfile(setting.target));
    if (!src || !display || std::find(targets.begin(), targets.end(), nullptr) != targets.end()) {
        state.SkipWithError("no profile");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        QImage out(image.width(), image.height(), QImage::Format_RGB32);
        cmsHTRANSFORM t = cmsCreateProofingTransform(
            handle(*src), TYPE_CMYK_8, handle(*display), TYPE_BGRA_8, handle(*targets[next]),
            lcmsIntent(settings[next].intent), INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
        if (!t) {
            state.SkipWithError("no transform");
            return;
        }
        transformImage(t, image, out, true);
        cmsDeleteTransform(t);
        benchmark::DoNotOptimize(out.constBits());
        next = (next + 1) % settings.size();
    }
    report(state, image.width() * double(image.height()) / 1e6);
}

void Lcms_ChangeIntent_CMYK_6MP_AllCores(benchmark::State& s) {
    changeLcms(s, inksImage(), intentsTo(cmykRecord()));
}
void Lcms_ChangeIntent_CMYK_24MP_AllCores(benchmark::State& s) {
    changeLcms(s, inksImage24(), intentsTo(cmykRecord()));
}
void Lcms_ChangeOutput_CMYK_6MP_AllCores(benchmark::State& s) {
    changeLcms(s, inksImage(), presses());
}
void Lcms_ChangeOutput_CMYK_24MP_AllCores(benchmark::State& s) {
    changeLcms(s, inksImage24(), presses());
}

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

void Lcms_Proof_CMYK_to_CMYK_AllCores(benchmark::State& s) {
    lcms(s, cCmykTarget, &cCmykTarget, cmsFLAGS_SOFTPROOFING, true, TYPE_CMYK_8);
}
void Lcms_Proof_CMYK_to_sRGB_AllCores(benchmark::State& s) {
    lcms(s, cCmykTarget, &cSrgbTarget, cmsFLAGS_SOFTPROOFING, true, TYPE_CMYK_8);
}
void Lcms_Original_CMYK_AllCores(benchmark::State& s) {
    lcms(s, cCmykTarget, nullptr, 0, true, TYPE_CMYK_8);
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
ROAD_BENCHMARK(Lcms_Proof_CMYK_to_CMYK_AllCores);
ROAD_BENCHMARK(Road_ProofGamut_CMYK_to_CMYK);
ROAD_BENCHMARK(Lcms_ProofGamut_CMYK_to_CMYK_AllCores);
ROAD_BENCHMARK(Road_ProofGamut_ProPhoto_to_CMYK);
ROAD_BENCHMARK(Road_Proof_CMYK_to_sRGB);
ROAD_BENCHMARK(Lcms_Proof_CMYK_to_sRGB_AllCores);
ROAD_BENCHMARK(Road_Original_CMYK);
ROAD_BENCHMARK(Lcms_Original_CMYK_AllCores);
ROAD_BENCHMARK(Road_Proof_CMYK_to_CMYK_Again);
ROAD_BENCHMARK(Road_ProofGamut_CMYK_to_CMYK_Again);
ROAD_BENCHMARK(Road_Original_CMYK_Again);
ROAD_BENCHMARK(Road_Proof_sRGB_to_CMYK_Again);
ROAD_BENCHMARK(Road_Proof_AdobeRGB_to_sRGB_Again);
ROAD_BENCHMARK(Road_ChangeIntent_CMYK_6MP);
ROAD_BENCHMARK(Lcms_ChangeIntent_CMYK_6MP_AllCores);
ROAD_BENCHMARK(Road_ChangeOutput_CMYK_6MP);
ROAD_BENCHMARK(Lcms_ChangeOutput_CMYK_6MP_AllCores);
ROAD_BENCHMARK(Road_ChangeIntent_CMYK_24MP);
ROAD_BENCHMARK(Lcms_ChangeIntent_CMYK_24MP_AllCores);
ROAD_BENCHMARK(Road_ChangeOutput_CMYK_24MP);
ROAD_BENCHMARK(Lcms_ChangeOutput_CMYK_24MP_AllCores);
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
