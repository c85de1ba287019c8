// What a click on a photograph costs before both halves of the preview are final, at the default 50 % preview: the
// real loading task (ImageTask: read, scale, RGB32), then the real processing tasks for the original half (source to
// display) and the proofed half (source to output to display), one after the other as the split view asks for them,
// on camera-sized JPEGs of 24 and 45 megapixels (Adobe RGB (1998) embedded), proofed on sRGB and on a CMYK printer
// (default_cmyk.icc), perceptual, no gamut warning. Beside it, in the same run, the floor of the same work:
// libjpeg-turbo decoding the file at full size (into one row buffer, as a decoder does when nothing holds the
// picture), then LittleCMS converting the preview's pixels for both halves on every core (one transform per half,
// made inside the timed loop as each request makes its own, shared by threads converting bands of rows; outputs
// made per iteration, as the halves are). Floor1T is the same with LittleCMS on one thread, FloorHalf the same with
// libjpeg-turbo decoding at half size (its own 1/2 scaling), the decode the preview needs.
//
// CMYK photographs of 6 and 24 megapixels (FOGRA39 embedded), as a TIFF (deflated strips) and as a JPEG (YCCK with
// the Adobe marker, as press software writes it), are clicked and proofed to the press (default_cmyk.icc, perceptual)
// beside their floor: decoding the file at the preview's size (libjpeg's own 1/2 scaling; libtiff, which cannot
// scale, decoding it whole and averaging it 2 x 2) into a picture of that size, then LittleCMS converting those inks
// for both halves on every core (clickCmyk/<size>_<format>, floorCmyk/...). The load alone against the decode alone:
// loadCmyk/..., floorLoadCmyk/.... A change of output (the proofed half alone, from the preview's inks, to sRGB or to
// the press) against LittleCMS's soft-proofing transform for it, built and run on every core: changeCmyk/<size>_<to>,
// floorChangeCmyk/.... The ratios, time and peak memory, are printed at the end with the others.
//
// Benchmarks: click/<size>_<output> (the road), floorOf/<size>_<output>[_1T|_HalfDecode]; the parts of the road
// alone: loadOnly/<size> (ImageTask), processOnly/Original_<size> and Proof_<size>_<output>; the decoder alone:
// decodeOnly/<size> (full size) and Half_<size> (libjpeg's 1/2 scaling). Every run reports peak_MB, how far the
// process's peak resident size rose during it (from the first iteration on). Each iteration is a first click: what the
// engine kept of the one before is let go outside the timing. The ratios of the road to each floor
// are printed at the end on standard error, of the median of the repetitions of each (--benchmark_repetitions=N).
//
// Run quietly: build/bench/bench_preview_click [--benchmark_filter=24MP]
#include "BenchMeasuring.h"
#include "BenchScene.h"
#include "ColorServicesV2.h"
#include "DisplayData.h"
#include "ExportManager.h"
#include "Global.h"
#include "ImageLoader.h"
#include "ImageProcessTask.h"
#include "ImageProcessor.h"
#include "ImageTask.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorWorld_MAX.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <malloc.h>
#include <tiffio.h>

namespace {

const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Size {
    const char* name;
    int width;
    int height;
};
const Size c6MP{"6MP", 3000, 2000};
const Size c24MP{"24MP", 6000, 4000};
const Size c45MP{"45MP", 8192, 5464};

// --- the photographs ---

// A JPEG of the scene at quality 92 with optimised Huffman tables and the profile embedded: `components` samples a
// pixel of in_color_space, coded as `coded`, each row made by `row` (y, its samples).
bool writeJpegOf(const QString& path, const Size& size, const QByteArray& icc, int components, J_COLOR_SPACE in,
                 J_COLOR_SPACE coded, const std::function<void(int, unsigned char*)>& row) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(size.width);
    info.image_height = JDIMENSION(size.height);
    info.input_components = components;
    info.in_color_space = in;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coded);
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    std::vector<unsigned char> samples(size_t(size.width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        row(int(info.next_scanline), samples.data());
        JSAMPROW rows[] = {samples.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// A camera's: 4:2:0 YCbCr.
bool writeJpeg(const QString& path, const Size& size, const QByteArray& icc) {
    const Scene scene(size.width, size.height);
    return writeJpegOf(path, size, icc, 3, JCS_RGB, JCS_YCbCr,
                       [&](int y, unsigned char* rgb) { scene.row(y, size.width, rgb); });
}

// The scene's colours as a press photograph's inks: under-colour removal of half the grey into black.
void inksOf(const Scene& scene, int y, int width, std::vector<unsigned char>& rgb, unsigned char* inks) {
    scene.row(y, width, rgb.data());
    for (int x = 0; x < width; ++x) {
        const int c = 255 - rgb[size_t(x) * 3], m = 255 - rgb[size_t(x) * 3 + 1], ye = 255 - rgb[size_t(x) * 3 + 2];
        const int k = std::min({c, m, ye}) / 2;
        inks[size_t(x) * 4] = uchar(c - k);
        inks[size_t(x) * 4 + 1] = uchar(m - k);
        inks[size_t(x) * 4 + 2] = uchar(ye - k);
        inks[size_t(x) * 4 + 3] = uchar(k);
    }
}

// A CMYK TIFF of a press photograph: 8 bits, deflated strips, the FOGRA39 profile embedded.
bool writeCmykTiff(const QString& path, const Size& size, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    const Scene scene(size.width, size.height);
    std::vector<unsigned char> rgb(size_t(size.width) * 3), inks(size_t(size.width) * 4);
    bool ok = true;
    for (int y = 0; y < size.height && ok; ++y) {
        inksOf(scene, y, size.width, rgb, inks.data());
        ok = TIFFWriteScanline(tif, inks.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// The same photograph as a CMYK JPEG the way press software writes one: YCCK, the Adobe marker, the inks stored
// inverted (0 full ink).
bool writeCmykJpeg(const QString& path, const Size& size, const QByteArray& icc) {
    const Scene scene(size.width, size.height);
    std::vector<unsigned char> rgb(size_t(size.width) * 3);
    return writeJpegOf(path, size, icc, 4, JCS_CMYK, JCS_YCCK, [&](int y, unsigned char* inks) {
        inksOf(scene, y, size.width, rgb, inks);
        for (int i = 0; i < size.width * 4; ++i)
            inks[i] = uchar(255 - inks[i]);
    });
}

struct Fixture {
    QTemporaryDir folder;
    std::map<std::string, QString> jpegs;     // by size name
    std::map<std::string, QString> cmykFiles; // by size and format: "24MP_Tiff", "6MP_Jpeg"
    QString press;                            // their profile's file
    ProfileData srgb;
    ProfileData cmyk;
    bool ready = false;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

bool prepare() {
    Fixture& f = fixture();
    ProfileService* catalogue = Global::shared()->profileService;
    f.srgb = catalogue->getProfileByName("sRGB");
    f.cmyk = ProfileService::createProfileData(QString::fromLatin1(cCmykPath), ProfileOrigin::FilePath);
    QFile adobe(catalogue->resolveProfileToPath(catalogue->getProfileByName("Adobe RGB (1998)")));
    if (!f.folder.isValid() || !adobe.open(QIODevice::ReadOnly))
        return false;
    const QByteArray icc = adobe.readAll();
    for (const Size* size : {&c24MP, &c45MP}) {
        const QString path = f.folder.filePath(QStringLiteral("photo_%1.jpg").arg(size->name));
        if (!writeJpeg(path, *size, icc))
            return false;
        f.jpegs[size->name] = path;
        std::fprintf(stderr, "%s: %.1f MB\n", size->name, double(QFile(path).size()) / 1e6);
    }
    f.press = QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc");
    QFile press(f.press);
    if (!press.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fogra = press.readAll();
    for (const Size* size : {&c6MP, &c24MP}) {
        for (const bool jpeg : {false, true}) {
            const std::string key = std::string(size->name) + (jpeg ? "_Jpeg" : "_Tiff");
            const QString path = f.folder.filePath(QStringLiteral("press_%1.%2").arg(size->name, jpeg ? "jpg" : "tif"));
            if (!(jpeg ? writeCmykJpeg(path, *size, fogra) : writeCmykTiff(path, *size, fogra)))
                return false;
            f.cmykFiles[key] = path;
            std::fprintf(stderr, "CMYK %s: %.1f MB\n", key.c_str(), double(QFile(path).size()) / 1e6);
        }
    }
    f.ready = true;
    return true;
}

// --- measuring ---

// The peak resident size from here on, against the resident size now. What the allocator kept of earlier runs is
// given back first: reused, it would not show in the resident size's rise.
class PeakWatch {
public:
    PeakWatch() {
        malloc_trim(0);
        BenchMeasuring::resetPeak();
        m_start = BenchMeasuring::statusKilobytes("VmRSS:");
    }
    double riseMegabytes() const { return double(BenchMeasuring::statusKilobytes("VmHWM:") - m_start) / 1024.0; }

private:
    qint64 m_start = 0;
};

// The mean seconds of each measured run by its key, with its iterations: Google Benchmark also calls a benchmark for
// a few iterations to learn how many to run, and those calls are left out of the ratios.
struct Runs {
    benchmark::IterationCount iterations = 0;
    std::vector<double> means;
    std::vector<double> peaks;
    void add(benchmark::IterationCount n, double mean, double peak) {
        if (n > iterations)
            *this = Runs{n, {}, {}};
        if (n == iterations) {
            means.push_back(mean);
            peaks.push_back(peak);
        }
    }
    // The median of the runs of the most iterations (one a repetition).
    double median() const { return medianOf(means); }
    double peak() const { return medianOf(peaks); }
    static double medianOf(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }
};

std::map<std::string, Runs>& runs() {
    static std::map<std::string, Runs> r;
    return r;
}

// --- the road ---

ImageData load(const QString& path) {
    ImageData data;
    ImageTask task(path);
    task.setAutoDelete(false);
    QObject::connect(&task, &ImageTask::resultReady, [&](const ImageData& d) { data = d; });
    task.run();
    return data;
}

QImage process(const ImageProcessRequest& request, ImageProcessTask::ProcessingMode mode) {
    QImage image;
    ImageProcessTask task(request, mode);
    task.setAutoDelete(false);
    QObject::connect(&task, &ImageProcessTask::originalReady,
                     [&](const ImageProcessResult& r) { image = r.originalImage; });
    QObject::connect(&task, &ImageProcessTask::previewReady,
                     [&](const ImageProcessResult& r) { image = r.previewImage; });
    task.run();
    return image;
}

ImageProcessRequest originalRequest(const ImageData& data) {
    ImageProcessRequest request;
    request.sourcePath = data.filePath;
    request.image = data.image;
    request.inputProfile = data.profile;
    request.display = DisplayData();
    return request;
}

ImageProcessRequest proofRequest(const ImageData& data, const ProfileData& target) {
    ImageProcessRequest request = originalRequest(data);
    request.targetProfile = target;
    request.intent = RenderingIntent::Perceptual;
    return request;
}

void forgetKept() {
    tCM_ColorChainIF::forgetKeptTables();
    tCM_ColorWorld_MAX::forgetKeptTransforms();
}

void timed(benchmark::State& state, const std::string& key, const std::function<bool()>& once) {
    if (!fixture().ready) {
        state.SkipWithError("the photographs could not be written");
        return;
    }
    // Warmed once: the first read of a file comes from the disk, later ones from the page cache.
    if (!once()) {
        state.SkipWithError("the work failed");
        return;
    }
    const PeakWatch peak;
    double total = 0;
    for (auto _ : state) {
        // Each run is the first of its kind: what the engine kept of the run before (its transforms and chained
        // tables) goes outside the timing, since the floor builds its transforms every time too.
        forgetKept();
        const auto start = std::chrono::steady_clock::now();
        if (!once()) {
            state.SkipWithError("the work failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["peak_MB"] = peak.riseMegabytes();
    if (state.iterations() > 0)
        runs()[key].add(state.iterations(), total / double(state.iterations()), peak.riseMegabytes());
}

void click(benchmark::State& state, const Size& size, bool cmyk) {
    const QString path = fixture().jpegs[size.name];
    const ProfileData target = cmyk ? fixture().cmyk : fixture().srgb;
    timed(state, std::string("Click_") + size.name + (cmyk ? "_Cmyk" : "_sRGB"), [&] {
        const ImageData data = load(path);
        if (data.image.isNull())
            return false;
        const QImage original = process(originalRequest(data), ImageProcessTask::OriginalOnly);
        const QImage proof = process(proofRequest(data, target), ImageProcessTask::PreviewOnly);
        benchmark::DoNotOptimize(original.constBits());
        benchmark::DoNotOptimize(proof.constBits());
        return !original.isNull() && !proof.isNull();
    });
}

void loadOnly(benchmark::State& state, const Size& size) {
    const QString path = fixture().jpegs[size.name];
    timed(state, std::string("Load_") + size.name, [&] { return !load(path).image.isNull(); });
}

void processOnly(benchmark::State& state, const Size& size, const ProfileData* target) {
    const ImageData data = load(fixture().jpegs[size.name]);
    const std::string key = target ? std::string("Proof_") + size.name + (target == &fixture().cmyk ? "_Cmyk" : "_sRGB")
                                   : std::string("Original_") + size.name;
    timed(state, key, [&] {
        const QImage half = target ? process(proofRequest(data, *target), ImageProcessTask::PreviewOnly)
                                   : process(originalRequest(data), ImageProcessTask::OriginalOnly);
        return !half.isNull();
    });
}

// --- the floor ---

// libjpeg-turbo's decode of the whole file at 1/denominator into `space`, each row where rowAt(y, width, height)
// says (null stops the decode).
bool decodeJpeg(const QString& path, J_COLOR_SPACE space, int denominator,
                const std::function<unsigned char*(int y, int width, int height)>& rowAt) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = space;
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    bool ok = true;
    while (ok && info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {rowAt(int(info.output_scanline), int(info.output_width), int(info.output_height))};
        ok = rows[0] != nullptr;
        if (ok)
            jpeg_read_scanlines(&info, rows, 1);
    }
    if (ok)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return ok;
}

// The decode into one reused row of 32-bit pixels, as a decoder does when nothing holds the picture.
bool decode(const QString& path, int denominator) {
    std::vector<unsigned char> row;
    const bool ok = decodeJpeg(path, JCS_EXT_BGRA, denominator, [&](int, int width, int) {
        row.resize(size_t(width) * 4);
        return row.data();
    });
    benchmark::DoNotOptimize(row.data());
    return ok;
}

cmsHPROFILE handle(const tCM_ColorProfileIF& p) {
    return static_cast<const tCM_ColorProfile_MAX&>(p).iccProfile();
}

// The transform's work on `in` into a new image, bands of 16 rows handed out to threads sharing it.
QImage transformed(cmsHTRANSFORM t, const QImage& in, bool allCores) {
    QImage out(in.size(), QImage::Format_RGB32);
    const auto rows = [&](int first, int count) {
        cmsDoTransformLineStride(t, in.constScanLine(first), out.scanLine(first), cmsUInt32Number(in.width()),
                                 cmsUInt32Number(count), cmsUInt32Number(in.bytesPerLine()),
                                 cmsUInt32Number(out.bytesPerLine()), 0, 0);
    };
    constexpr int cBand = 16;
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int band = next++; band * cBand < in.height(); band = next++)
            rows(band * cBand, std::min(cBand, in.height() - band * cBand));
    };
    std::vector<std::thread> helpers;
    const int cores = allCores ? int(std::max(1u, std::thread::hardware_concurrency())) : 1;
    for (int i = 1; i < cores; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return out;
}

void floorOf(benchmark::State& state, const Size& size, bool cmyk, bool allCores, int denominator = 1) {
    const QString path = fixture().jpegs[size.name];
    // The preview's pixels, as the loading task gives them.
    const ImageData data = load(path);
    std::unique_ptr<tCM_ColorProfileIF> source(ColorServicesV2::createEngineProfile(data.profile));
    std::unique_ptr<tCM_ColorProfileIF> display(ColorServicesV2::createEngineProfile(fixture().srgb));
    std::unique_ptr<tCM_ColorProfileIF> target(
        ColorServicesV2::createEngineProfile(cmyk ? fixture().cmyk : fixture().srgb));
    if (data.image.isNull() || !source || !display || !target) {
        state.SkipWithError("no pixels or no profiles");
        return;
    }
    const std::string kind = denominator != 1 ? "FloorHalf_" : allCores ? "Floor_" : "Floor1T_";
    const std::string key = kind + size.name + (cmyk ? "_Cmyk" : "_sRGB");
    timed(state, key, [&] {
        if (!decode(path, denominator))
            return false;
        cmsHTRANSFORM original = cmsCreateTransform(handle(*source), TYPE_BGRA_8, handle(*display), TYPE_BGRA_8,
                                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!original)
            return false;
        const QImage left = transformed(original, data.image, allCores);
        cmsDeleteTransform(original);
        cmsHTRANSFORM proof = cmsCreateProofingTransform(
            handle(*source), TYPE_BGRA_8, handle(*display), TYPE_BGRA_8, handle(*target), INTENT_PERCEPTUAL,
            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
        if (!proof)
            return false;
        const QImage right = transformed(proof, data.image, allCores);
        cmsDeleteTransform(proof);
        benchmark::DoNotOptimize(left.constBits());
        benchmark::DoNotOptimize(right.constBits());
        return true;
    });
}

// --- CMYK photographs ---

// The CMYK photograph of that size and format ("24MP", "Tiff"), its key.
std::string cmykKey(const Size& size, const char* format) {
    return std::string(size.name) + "_" + format;
}

void clickCmyk(benchmark::State& state, const Size& size, const char* format) {
    const std::string key = cmykKey(size, format);
    const QString path = fixture().cmykFiles[key];
    timed(state, "Click_" + key + "Cmyk", [&] {
        const ImageData data = load(path);
        if (data.image.isNull())
            return false;
        const QImage original = process(originalRequest(data), ImageProcessTask::OriginalOnly);
        const QImage proof = process(proofRequest(data, fixture().cmyk), ImageProcessTask::PreviewOnly);
        benchmark::DoNotOptimize(original.constBits());
        benchmark::DoNotOptimize(proof.constBits());
        return !original.isNull() && !proof.isNull();
    });
}

void loadCmyk(benchmark::State& state, const Size& size, const char* format) {
    const std::string key = cmykKey(size, format);
    const QString path = fixture().cmykFiles[key];
    timed(state, "Click_" + key + "Load", [&] { return !load(path).image.isNull(); });
}

// A change of output: the proofed half alone, from the preview's inks, to sRGB or to the press.
void changeCmyk(benchmark::State& state, const Size& size, bool toPress) {
    const ImageData data = load(fixture().cmykFiles[cmykKey(size, "Tiff")]);
    const ProfileData target = toPress ? fixture().cmyk : fixture().srgb;
    timed(state, std::string("Click_") + size.name + (toPress ? "_ChangeToPress" : "_ChangeTosRGB"), [&] {
        const QImage proof = process(proofRequest(data, target), ImageProcessTask::PreviewOnly);
        benchmark::DoNotOptimize(proof.constBits());
        return !data.image.isNull() && !proof.isNull();
    });
}

// libtiff's decode of the whole file (it cannot decode smaller) averaged 2 x 2 into the preview's inks, a new picture
// of half the size: the least a TIFF's load at the 50 % preview does.
QImage decodeCmykTiff(const QString& path) {
    // Read, not mapped, as the road reads it: the file's pages are then the page cache, not the process's memory.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "rm");
    if (!tif)
        return {};
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    QImage inks(int(width / 2), int(height / 2), QImage::Format_RGBA8888_Premultiplied);
    std::vector<unsigned char> rows(size_t(TIFFScanlineSize(tif)) * 2);
    const size_t rowBytes = size_t(width) * 4;
    bool ok = !inks.isNull();
    for (int y = 0; y < inks.height() && ok; ++y) {
        ok = TIFFReadScanline(tif, rows.data(), uint32_t(2 * y), 0) == 1 &&
             TIFFReadScanline(tif, rows.data() + rowBytes, uint32_t(2 * y + 1), 0) == 1;
        unsigned char* out = inks.scanLine(y);
        const unsigned char* a = rows.data();
        const unsigned char* b = a + rowBytes;
        for (int x = 0; x < inks.width() * 4; ++x) {
            const int i = (x / 4) * 8 + x % 4;
            out[x] = uchar((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) / 4);
        }
    }
    TIFFClose(tif);
    return ok ? inks : QImage();
}

// libjpeg's decode at half size (its own scaling) straight into the preview's inks, stored inverted as the file has
// them (LittleCMS reads them so: TYPE_CMYK_8_REV).
QImage decodeCmykJpeg(const QString& path) {
    QImage inks;
    const bool ok = decodeJpeg(path, JCS_CMYK, 2, [&](int y, int width, int height) -> unsigned char* {
        if (y == 0)
            inks = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        return inks.isNull() ? nullptr : inks.scanLine(y);
    });
    return ok ? inks : QImage();
}

QImage decodeCmyk(const std::string& key) {
    const QString path = fixture().cmykFiles[key];
    return key.find("Jpeg") != std::string::npos ? decodeCmykJpeg(path) : decodeCmykTiff(path);
}

// Both halves from the inks: the original (source to display) and the proof (source to the press to display), each
// transform built inside the timed loop as each request builds its own, run on every core.
bool convertBothHalves(const QImage& inks, cmsUInt32Number format, const tCM_ColorProfileIF& source,
                       const tCM_ColorProfileIF& display, const tCM_ColorProfileIF& press) {
    cmsHTRANSFORM original = cmsCreateTransform(handle(source), format, handle(display), TYPE_BGRA_8,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!original)
        return false;
    const QImage left = transformed(original, inks, true);
    cmsDeleteTransform(original);
    cmsHTRANSFORM proof = cmsCreateProofingTransform(handle(source), format, handle(display), TYPE_BGRA_8,
                                                     handle(press), INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC,
                                                     cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
    if (!proof)
        return false;
    const QImage right = transformed(proof, inks, true);
    cmsDeleteTransform(proof);
    benchmark::DoNotOptimize(left.constBits());
    benchmark::DoNotOptimize(right.constBits());
    return true;
}

struct CmykProfiles {
    std::unique_ptr<tCM_ColorProfileIF> source{tCM_ColorProfileIF::createProfile(fixture().press, false)};
    std::unique_ptr<tCM_ColorProfileIF> display{ColorServicesV2::createEngineProfile(fixture().srgb)};
    std::unique_ptr<tCM_ColorProfileIF> press{ColorServicesV2::createEngineProfile(fixture().cmyk)};
    bool ready() const { return source && display && press; }
};

void floorCmyk(benchmark::State& state, const Size& size, const char* format) {
    const std::string key = cmykKey(size, format);
    const CmykProfiles profiles;
    if (!profiles.ready()) {
        state.SkipWithError("no profiles");
        return;
    }
    const cmsUInt32Number layout = key.find("Jpeg") != std::string::npos ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
    timed(state, "Floor_" + key + "Cmyk", [&] {
        const QImage inks = decodeCmyk(key);
        return !inks.isNull() && convertBothHalves(inks, layout, *profiles.source, *profiles.display, *profiles.press);
    });
}

void floorLoadCmyk(benchmark::State& state, const Size& size, const char* format) {
    const std::string key = cmykKey(size, format);
    timed(state, "Floor_" + key + "Load", [&] { return !decodeCmyk(key).isNull(); });
}

// LittleCMS's soft-proofing transform from the preview's inks to the output and on to the display, built and run on
// every core.
void floorChangeCmyk(benchmark::State& state, const Size& size, bool toPress) {
    const QImage inks = decodeCmyk(cmykKey(size, "Tiff"));
    const CmykProfiles profiles;
    if (!profiles.ready() || inks.isNull()) {
        state.SkipWithError("no profiles or no inks");
        return;
    }
    const tCM_ColorProfileIF& target = toPress ? *profiles.press : *profiles.display;
    timed(state, std::string("Floor_") + size.name + (toPress ? "_ChangeToPress" : "_ChangeTosRGB"), [&] {
        cmsHTRANSFORM proof = cmsCreateProofingTransform(
            handle(*profiles.source), TYPE_CMYK_8, handle(*profiles.display), TYPE_BGRA_8, handle(target),
            INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
        if (!proof)
            return false;
        const QImage right = transformed(proof, inks, true);
        cmsDeleteTransform(proof);
        benchmark::DoNotOptimize(right.constBits());
        return true;
    });
}

void decodeOnly(benchmark::State& state, const Size& size, int denominator) {
    const QString path = fixture().jpegs[size.name];
    timed(state, std::string(denominator == 1 ? "Decode_" : "DecodeHalf_") + size.name,
          [&] { return decode(path, denominator); });
}

// --- a click while Export all runs ---

// A click as the split view makes it, through the loader's and the processor's pools and the event loop: the load,
// then the original half, then the proofed half once the original has arrived. Seconds until the proof arrived; a
// negative value when something failed.
struct Phases {
    double load = 0;
    double original = 0;
    double proof = 0;
};

double clickThroughThePools(ImageLoader& loader, ImageProcessor& processor, const QString& path,
                            const ProfileData& target, Phases& phases) {
    QEventLoop loop;
    bool ok = false;
    QElapsedTimer timer;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&loader, &ImageLoader::imageReady, &loop, [&](const ImageData& data) {
        phases.load += double(timer.nsecsElapsed()) / 1e9;
        connections << QObject::connect(&processor, &ImageProcessor::originalReady, &loop,
                                        [&, data](const ImageProcessResult&) {
                                            phases.original += double(timer.nsecsElapsed()) / 1e9;
                                            processor.requestPreviewProcessing(proofRequest(data, target));
                                        });
        processor.requestOriginalProcessing(originalRequest(data));
    });
    connections << QObject::connect(&loader, &ImageLoader::imageLoadFailed, &loop, [&] { loop.quit(); });
    connections << QObject::connect(&processor, &ImageProcessor::imageProcessFailed, &loop, [&] { loop.quit(); });
    connections << QObject::connect(&processor, &ImageProcessor::previewReady, &loop, [&] {
        phases.proof += double(timer.nsecsElapsed()) / 1e9;
        ok = true;
        loop.quit();
    });
    timer.start();
    loader.requestImage(path);
    loop.exec();
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    for (const QMetaObject::Connection& c : std::as_const(connections))
        QObject::disconnect(c);
    return ok ? elapsed : -1.0;
}

// Clicks one after another on the 24-megapixel photograph, idle or while an Export all of twelve photographs (the two
// sizes, to TIFF on the CMYK printer, three at a time as the application runs it) is running; the mean and the
// longest click of the iteration. An iteration is one export run.
void clickDuringExport(benchmark::State& state, bool exporting) {
    if (!fixture().ready) {
        state.SkipWithError("the photographs could not be written");
        return;
    }
    const QString path = fixture().jpegs[c24MP.name];
    const QString output = fixture().folder.filePath("export");
    QList<ExportJob> jobs;
    for (int i = 0; i < 12; ++i) {
        ExportJob job;
        job.sourcePath = fixture().jpegs[i % 2 ? c45MP.name : c24MP.name];
        job.exportFolder = output;
        job.exportFormat = QStringLiteral("TIFF");
        job.targetProfile = fixture().cmyk;
        jobs.append(job);
    }
    ImageLoader loader;
    ImageProcessor processor;
    double longest = 0, sum = 0, exportSeconds = 0;
    int clicks = 0, exported = 0, exportFailures = 0;
    Phases phases;
    for (auto _ : state) {
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        ExportManager manager;
        bool finished = !exporting;
        QObject::connect(&manager, &ExportManager::exportFinished, [&](int succeeded, int failed) {
            finished = true;
            exported += succeeded;
            exportFailures += failed;
        });
        QElapsedTimer exportTimer;
        exportTimer.start();
        if (exporting) {
            manager.startExport(jobs);
            // Until all three slots are busy.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        int here = 0;
        do {
            Phases these;
            const double seconds = clickThroughThePools(loader, processor, path, fixture().cmyk, these);
            if (seconds < 0) {
                state.SkipWithError("a click failed");
                return;
            }
            if (!finished || !exporting) {
                longest = std::max(longest, seconds);
                sum += seconds;
                ++clicks;
                phases.load += these.load;
                phases.original += these.original - these.load;
                phases.proof += these.proof - these.original;
            }
            ++here;
        } while (exporting ? !finished : here < 5);
        if (exporting) {
            while (!finished)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            exportSeconds += double(exportTimer.nsecsElapsed()) / 1e9;
        }
    }
    if (exportFailures > 0)
        state.SkipWithError("an export failed");
    state.counters["exported"] = exported;
    state.counters["export_s"] = exportSeconds;
    state.counters["clicks"] = clicks;
    state.counters["click_mean_s"] = clicks ? sum / clicks : 0;
    state.counters["click_longest_s"] = longest;
    // Where a click's time went: to its load, to its original half, to its proofed half.
    state.counters["load_s"] = clicks ? phases.load / clicks : 0;
    state.counters["original_s"] = clicks ? phases.original / clicks : 0;
    state.counters["proof_s"] = clicks ? phases.proof / clicks : 0;
}

void printRatios() {
    std::map<std::string, double> s;
    for (const auto& [key, measured] : runs())
        s[key] = measured.median();
    const auto ratio = [&](const std::string& suffix, const char* floor) {
        const auto road = s.find("Click_" + suffix);
        const auto reference = s.find(floor + suffix);
        if (road == s.end() || reference == s.end() || reference->second <= 0)
            return;
        std::fprintf(stderr, "  %-9s %6.3f s  ratio %.2f", floor, reference->second, road->second / reference->second);
    };
    std::fprintf(stderr,
                 "\nClick against the floor: Floor_ (full decode, LittleCMS on every core), Floor1T_ (LittleCMS "
                 "on one thread), FloorHalf_ (libjpeg's 1/2 decode, every core):\n");
    for (const char* size : {"24MP", "45MP"}) {
        for (const char* output : {"sRGB", "Cmyk"}) {
            const std::string suffix = std::string(size) + "_" + output;
            const auto road = s.find("Click_" + suffix);
            if (road == s.end())
                continue;
            std::fprintf(stderr, "  %-10s click %6.3f s", suffix.c_str(), road->second);
            for (const char* floor : {"Floor_", "Floor1T_", "FloorHalf_"})
                ratio(suffix, floor);
            std::fprintf(stderr, "\n");
        }
    }
    std::fprintf(stderr, "\nCMYK photographs against their floor (decode at the preview's size, LittleCMS on every "
                         "core), time and peak memory:\n");
    for (const char* size : {"6MP", "24MP"}) {
        // The load alone, the click (proofed to the press), the change of output.
        for (const char* what : {"TiffLoad", "JpegLoad", "TiffCmyk", "JpegCmyk", "ChangeTosRGB", "ChangeToPress"}) {
            const std::string suffix = std::string(size) + "_" + what;
            const auto road = runs().find("Click_" + suffix);
            const auto floor = runs().find("Floor_" + suffix);
            if (road == runs().end() || floor == runs().end() || floor->second.median() <= 0)
                continue;
            std::fprintf(stderr, "  %-18s %6.3f s against %6.3f s: %.2fx   peak %6.1f MB against %6.1f MB: %.2fx\n",
                         suffix.c_str(), road->second.median(), floor->second.median(),
                         road->second.median() / floor->second.median(), road->second.peak(), floor->second.peak(),
                         floor->second.peak() > 0 ? road->second.peak() / floor->second.peak() : 0.0);
        }
    }
}

#define CLICK_BENCHMARK(name, ...)                                                                                     \
    BENCHMARK_CAPTURE(name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

CLICK_BENCHMARK(click, 24MP_sRGB, c24MP, false);
CLICK_BENCHMARK(floorOf, 24MP_sRGB, c24MP, false, true);
CLICK_BENCHMARK(floorOf, 24MP_sRGB_1T, c24MP, false, false);
CLICK_BENCHMARK(floorOf, 24MP_sRGB_HalfDecode, c24MP, false, true, 2);
CLICK_BENCHMARK(click, 24MP_Cmyk, c24MP, true);
CLICK_BENCHMARK(floorOf, 24MP_Cmyk, c24MP, true, true);
CLICK_BENCHMARK(floorOf, 24MP_Cmyk_1T, c24MP, true, false);
CLICK_BENCHMARK(floorOf, 24MP_Cmyk_HalfDecode, c24MP, true, true, 2);
CLICK_BENCHMARK(click, 45MP_sRGB, c45MP, false);
CLICK_BENCHMARK(floorOf, 45MP_sRGB, c45MP, false, true);
CLICK_BENCHMARK(floorOf, 45MP_sRGB_1T, c45MP, false, false);
CLICK_BENCHMARK(floorOf, 45MP_sRGB_HalfDecode, c45MP, false, true, 2);
CLICK_BENCHMARK(click, 45MP_Cmyk, c45MP, true);
CLICK_BENCHMARK(floorOf, 45MP_Cmyk, c45MP, true, true);
CLICK_BENCHMARK(floorOf, 45MP_Cmyk_1T, c45MP, true, false);
CLICK_BENCHMARK(floorOf, 45MP_Cmyk_HalfDecode, c45MP, true, true, 2);

BENCHMARK_CAPTURE(clickDuringExport, Idle, false)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(clickDuringExport, ExportAll, true)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

CLICK_BENCHMARK(loadOnly, 24MP, c24MP);
CLICK_BENCHMARK(processOnly, Original_24MP, c24MP, nullptr);
CLICK_BENCHMARK(processOnly, Proof_24MP_sRGB, c24MP, &fixture().srgb);
CLICK_BENCHMARK(processOnly, Proof_24MP_Cmyk, c24MP, &fixture().cmyk);
CLICK_BENCHMARK(decodeOnly, 24MP, c24MP, 1);
CLICK_BENCHMARK(decodeOnly, Half_24MP, c24MP, 2);
CLICK_BENCHMARK(loadOnly, 45MP, c45MP);
CLICK_BENCHMARK(processOnly, Original_45MP, c45MP, nullptr);
CLICK_BENCHMARK(processOnly, Proof_45MP_sRGB, c45MP, &fixture().srgb);
CLICK_BENCHMARK(processOnly, Proof_45MP_Cmyk, c45MP, &fixture().cmyk);
CLICK_BENCHMARK(decodeOnly, 45MP, c45MP, 1);
CLICK_BENCHMARK(decodeOnly, Half_45MP, c45MP, 2);

// The CMYK photographs' road and floor side by side, each size in turn: the load alone, the click, the change of
// output.
void registerCmyk() {
    const auto add = [](const std::string& name, auto&& run) {
        benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    };
    for (const Size* size : {&c6MP, &c24MP}) {
        for (const char* format : {"Tiff", "Jpeg"}) {
            const std::string at = std::string(size->name) + "_" + format;
            add("loadCmyk/" + at, [=](benchmark::State& s) { loadCmyk(s, *size, format); });
            add("floorLoadCmyk/" + at, [=](benchmark::State& s) { floorLoadCmyk(s, *size, format); });
        }
        for (const char* format : {"Tiff", "Jpeg"}) {
            const std::string at = std::string(size->name) + "_" + format;
            add("clickCmyk/" + at, [=](benchmark::State& s) { clickCmyk(s, *size, format); });
            add("floorCmyk/" + at, [=](benchmark::State& s) { floorCmyk(s, *size, format); });
        }
        for (const bool toPress : {false, true}) {
            const std::string at = std::string(size->name) + (toPress ? "_ToPress" : "_TosRGB");
            add("changeCmyk/" + at, [=](benchmark::State& s) { changeCmyk(s, *size, toPress); });
            add("floorChangeCmyk/" + at, [=](benchmark::State& s) { floorChangeCmyk(s, *size, toPress); });
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::shared()->initialize();
    // The default preview resolution.
    Global::shared()->settingsService->setPreviewImageResolution(PreviewResolution::Half);
    registerCmyk();
    benchmark::Initialize(&argc, argv);
    if (!prepare())
        std::fprintf(stderr, "the photographs could not be written\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
