// Converts a 24-megapixel image through tCM_ColorMatch::matchImage and through a plain lcms2
// transform of the same profiles and pixel formats. Both sides start from parsed profiles and
// build what they need inside the timed loop (the match: profile copies, worlds, transforms;
// lcms2: one transform), as the application does for every conversion.
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using W = tCM_ColorWorldIF;

constexpr int cWidth = 6000;
constexpr int cHeight = 4000;
constexpr double cMegapixels = cWidth * double(cHeight) / 1e6;

QString fogra39Path() {
    return QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc");
}

std::unique_ptr<CS> profile(const QString& path) {
    return std::unique_ptr<CS>(CS::createProfile(path, false));
}

cmsHPROFILE handle(const CS& p) {
    return static_cast<const tCM_ColorProfile_MAX&>(p).iccProfile();
}

// Smooth gradients with noise on top: no two neighbouring pixels alike.
QImage testImage() {
    QImage image(cWidth, cHeight, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < cHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < cWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            line[x] = qRgb(qBound(0, x * 255 / cWidth + n, 255), qBound(0, y * 255 / cHeight + n, 255),
                           qBound(0, ((x + y) / 37) % 256 + n, 255));
        }
    }
    return image;
}

std::vector<std::uint16_t> testImage16() {
    const QImage eight = testImage();
    std::vector<std::uint16_t> pixels(std::size_t(cWidth) * cHeight * 3);
    std::size_t i = 0;
    for (int y = 0; y < cHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(eight.constScanLine(y));
        for (int x = 0; x < cWidth; ++x) {
            pixels[i++] = std::uint16_t(qRed(line[x]) * 257 + (x & 0xFF));
            pixels[i++] = std::uint16_t(qGreen(line[x]) * 257 + (y & 0xFF));
            pixels[i++] = std::uint16_t(qBlue(line[x]) * 257);
        }
    }
    return pixels;
}

void report(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(cMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

struct Setup {
    std::unique_ptr<CS> src, dst;
};

Setup profiles(int which) {
    switch (which) {
    case 0:
        return {std::unique_ptr<CS>(CS::createSRGBProfile()), std::unique_ptr<CS>(CS::createAdobeRGBProfile())};
    case 1:
        return {profile(QStringLiteral(":/ICC Profiles/ProPhoto RGB.icc")),
                std::unique_ptr<CS>(CS::createSRGBProfile())};
    default:
        return {std::unique_ptr<CS>(CS::createSRGBProfile()), profile(fogra39Path())};
    }
}

// 8-bit RGB32 QImage, sRGB -> Adobe RGB (1998), relative colorimetric.
void Match_RGB32_sRGB_to_AdobeRGB(benchmark::State& state) {
    Setup p = profiles(0);
    const QImage src = testImage();
    QImage dst(src.size(), QImage::Format_RGB32);
    dst.fill(0);
    for (auto _ : state) {
        std::unique_ptr<tCM_ColorMatchIF> match(tCM_ColorMatchIF::createColorMatch(
            *p.src, *p.dst, W::ri_RelativeColorimetric, tCM_ColorMatchIF::c_blackPointComp_auto,
            tCM_ColorMatchIF::c_blackPointComp_auto));
        if (!match->matchImage(src, dst))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(dst.constBits());
    }
    report(state);
}

void Lcms_RGB32_sRGB_to_AdobeRGB(benchmark::State& state) {
    Setup p = profiles(0);
    const QImage src = testImage();
    QImage dst(src.size(), QImage::Format_RGB32);
    dst.fill(0);
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateTransform(handle(*p.src), TYPE_BGRA_8, handle(*p.dst), TYPE_BGRA_8,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsDoTransformLineStride(t, src.constBits(), dst.bits(), cWidth, cHeight, cmsUInt32Number(src.bytesPerLine()),
                                 cmsUInt32Number(dst.bytesPerLine()), 0, 0);
        cmsDeleteTransform(t);
        benchmark::DoNotOptimize(dst.constBits());
    }
    report(state);
}

// 16-bit interleaved RGB, ProPhoto RGB -> sRGB, perceptual.
void Match_RGB16_ProPhoto_to_sRGB(benchmark::State& state) {
    Setup p = profiles(1);
    std::vector<std::uint16_t> src = testImage16();
    std::vector<std::uint16_t> dst(src.size());
    std::unique_ptr<tCM_ColorImageIF> in(
        tCM_ColorImageIF::createColorImage(src.data(), cWidth, cHeight, CS::cs_RGB, 16, 3, 0, false));
    std::unique_ptr<tCM_ColorImageIF> out(
        tCM_ColorImageIF::createColorImage(dst.data(), cWidth, cHeight, CS::cs_RGB, 16, 3, 0, false));
    for (auto _ : state) {
        std::unique_ptr<tCM_ColorMatchIF> match(
            tCM_ColorMatchIF::createColorMatch(*p.src, *p.dst, W::ri_Perceptual, -2.0, -2.0));
        if (!match->matchImage(*in, *out, nullptr))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(dst.data());
    }
    report(state);
}

void Lcms_RGB16_ProPhoto_to_sRGB(benchmark::State& state) {
    Setup p = profiles(1);
    std::vector<std::uint16_t> src = testImage16();
    std::vector<std::uint16_t> dst(src.size());
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateTransform(handle(*p.src), TYPE_RGB_16, handle(*p.dst), TYPE_RGB_16,
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        cmsDoTransformLineStride(t, src.data(), dst.data(), cWidth, cHeight, cWidth * 6, cWidth * 6, 0, 0);
        cmsDeleteTransform(t);
        benchmark::DoNotOptimize(dst.data());
    }
    report(state);
}

// 8-bit RGB32 QImage, sRGB -> FOGRA39 CMYK (8-bit), relative colorimetric.
void Match_RGB32_sRGB_to_CMYK(benchmark::State& state) {
    Setup p = profiles(2);
    if (!p.dst) {
        state.SkipWithError("no FOGRA39 profile");
        return;
    }
    const QImage src = testImage();
    std::vector<unsigned char> dst(std::size_t(cWidth) * cHeight * 4);
    std::unique_ptr<tCM_ColorImageIF> in(tCM_ColorImageIF::createColorImage(src, CS::cs_RGB));
    std::unique_ptr<tCM_ColorImageIF> out(
        tCM_ColorImageIF::createColorImage(dst.data(), cWidth, cHeight, CS::cs_CMYK, 8, 4, 0, false));
    for (auto _ : state) {
        std::unique_ptr<tCM_ColorMatchIF> match(
            tCM_ColorMatchIF::createColorMatch(*p.src, *p.dst, W::ri_RelativeColorimetric, -2.0, -2.0));
        if (!match->matchImage(*in, *out, nullptr))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(dst.data());
    }
    report(state);
}

void Lcms_RGB32_sRGB_to_CMYK(benchmark::State& state) {
    Setup p = profiles(2);
    if (!p.dst) {
        state.SkipWithError("no FOGRA39 profile");
        return;
    }
    const QImage src = testImage();
    std::vector<unsigned char> dst(std::size_t(cWidth) * cHeight * 4);
    for (auto _ : state) {
        cmsHTRANSFORM t = cmsCreateTransform(handle(*p.src), TYPE_BGRA_8, handle(*p.dst), TYPE_CMYK_8,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsDoTransformLineStride(t, src.constBits(), dst.data(), cWidth, cHeight, cmsUInt32Number(src.bytesPerLine()),
                                 cWidth * 4, 0, 0);
        cmsDeleteTransform(t);
        benchmark::DoNotOptimize(dst.data());
    }
    report(state);
}

} // namespace

BENCHMARK(Match_RGB32_sRGB_to_AdobeRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Lcms_RGB32_sRGB_to_AdobeRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Match_RGB16_ProPhoto_to_sRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Lcms_RGB16_ProPhoto_to_sRGB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Match_RGB32_sRGB_to_CMYK)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Lcms_RGB32_sRGB_to_CMYK)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
