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
// A 24-megapixel CMYK TIFF (FOGRA39 embedded) is clicked and proofed to sRGB beside its floor: libtiff decoding the
// file, then LittleCMS converting the preview's inks for both halves from the file's profile (clickCmykTiff,
// floorCmykTiff).
//
// Benchmarks: click/<size>_<output> (the road), floorOf/<size>_<output>[_1T|_HalfDecode]; the parts of the road
// alone: loadOnly/<size> (ImageTask), processOnly/Original_<size> and Proof_<size>_<output>; the decoder alone:
// decodeOnly/<size> (full size) and Half_<size> (libjpeg's 1/2 scaling). Every run reports peak_MB, how far the
// process's peak resident size rose during it (from the first iteration on). The ratios of the road to each floor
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
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"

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
#include <tiffio.h>

namespace {

const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Size {
    const char* name;
    int width;
    int height;
};
const Size c24MP{"24MP", 6000, 4000};
const Size c45MP{"45MP", 8192, 5464};

// --- the photographs ---

bool writeJpeg(const QString& path, const Size& size, const QByteArray& icc) {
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
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // A camera's: quality 92, 4:2:0, optimised Huffman tables.
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    const Scene scene(size.width, size.height);
    std::vector<unsigned char> row(size_t(size.width) * 3);
    while (info.next_scanline < info.image_height) {
        scene.row(int(info.next_scanline), size.width, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// A CMYK TIFF of a press photograph: the scene's colours as inks (under-colour removal of half the grey into black),
// 8 bits, deflated strips, the FOGRA39 profile embedded.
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
        scene.row(y, size.width, rgb.data());
        for (int x = 0; x < size.width; ++x) {
            const int c = 255 - rgb[size_t(x) * 3], m = 255 - rgb[size_t(x) * 3 + 1], ye = 255 - rgb[size_t(x) * 3 + 2];
            const int k = std::min({c, m, ye}) / 2;
            inks[size_t(x) * 4] = uchar(c - k);
            inks[size_t(x) * 4 + 1] = uchar(m - k);
            inks[size_t(x) * 4 + 2] = uchar(ye - k);
            inks[size_t(x) * 4 + 3] = uchar(k);
        }
        ok = TIFFWriteScanline(tif, inks.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

struct Fixture {
    QTemporaryDir folder;
    std::map<std::string, QString> jpegs; // by size name
    QString cmykTiff;                     // 24 MP
    QString press;                        // its profile's file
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
    f.cmykTiff = f.folder.filePath(QStringLiteral("press_24MP.tif"));
    if (!press.open(QIODevice::ReadOnly) || !writeCmykTiff(f.cmykTiff, c24MP, press.readAll()))
        return false;
    std::fprintf(stderr, "CMYK TIFF 24MP: %.1f MB\n", double(QFile(f.cmykTiff).size()) / 1e6);
    f.ready = true;
    return true;
}

// --- measuring ---

// The peak resident size from here on, against the resident size now.
class PeakWatch {
public:
    PeakWatch() {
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
    void add(benchmark::IterationCount n, double mean) {
        if (n > iterations)
            *this = Runs{n, {}};
        if (n == iterations)
            means.push_back(mean);
    }
    // The median of the runs of the most iterations (one a repetition).
    double median() const {
        std::vector<double> sorted = means;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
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
        const auto start = std::chrono::steady_clock::now();
        if (!once()) {
            state.SkipWithError("the work failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["peak_MB"] = peak.riseMegabytes();
    if (state.iterations() > 0)
        runs()[key].add(state.iterations(), total / double(state.iterations()));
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

// libjpeg-turbo's decode of the whole file at 1/denominator into one reused row of 32-bit pixels.
bool decode(const QString& path, int denominator) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    benchmark::DoNotOptimize(row.data());
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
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

// The click on the 24-megapixel CMYK TIFF, proofed to sRGB, and its floor: libtiff decoding the file into one reused
// row of samples, then LittleCMS converting the preview's inks (the file's at the preview's size, made once beforehand
// as the JPEG floor's pixels are) for both halves on every core, from the file's own profile.
void clickCmykTiff(benchmark::State& state) {
    timed(state, "Click_24MP_CmykTiff", [&] {
        const ImageData data = load(fixture().cmykTiff);
        if (data.image.isNull())
            return false;
        const QImage original = process(originalRequest(data), ImageProcessTask::OriginalOnly);
        const QImage proof = process(proofRequest(data, fixture().srgb), ImageProcessTask::PreviewOnly);
        benchmark::DoNotOptimize(original.constBits());
        benchmark::DoNotOptimize(proof.constBits());
        return !original.isNull() && !proof.isNull();
    });
}

bool decodeTiff(const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return false;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y)
        ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
    benchmark::DoNotOptimize(row.data());
    TIFFClose(tif);
    return ok;
}

void floorCmykTiff(benchmark::State& state) {
    std::unique_ptr<tCM_ColorProfileIF> source(tCM_ColorProfileIF::createProfile(fixture().press, false));
    std::unique_ptr<tCM_ColorProfileIF> display(ColorServicesV2::createEngineProfile(fixture().srgb));
    // The preview's inks: the file's samples at half their size, as CMYK_8 in 32-bit pixels.
    QImage inks(c24MP.width / 2, c24MP.height / 2, QImage::Format_RGB32);
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(fixture().cmykTiff).constData(), "r");
        std::vector<unsigned char> row(tif ? size_t(TIFFScanlineSize(tif)) : 0);
        for (int y = 0; tif && y < inks.height(); ++y) {
            TIFFReadScanline(tif, row.data(), uint32_t(2 * y), 0);
            auto* out = inks.scanLine(y);
            for (int x = 0; x < inks.width(); ++x)
                std::copy_n(row.data() + size_t(8 * x), 4, out + size_t(4 * x));
        }
        if (tif)
            TIFFClose(tif);
    }
    if (!source || !display) {
        state.SkipWithError("no profiles");
        return;
    }
    timed(state, "Floor_24MP_CmykTiff", [&] {
        if (!decodeTiff(fixture().cmykTiff))
            return false;
        cmsHTRANSFORM original = cmsCreateTransform(handle(*source), TYPE_CMYK_8, handle(*display), TYPE_BGRA_8,
                                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!original)
            return false;
        const QImage left = transformed(original, inks, true);
        cmsDeleteTransform(original);
        cmsHTRANSFORM proof = cmsCreateProofingTransform(
            handle(*source), TYPE_CMYK_8, handle(*display), TYPE_BGRA_8, handle(*display), INTENT_PERCEPTUAL,
            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_NOCACHE);
        if (!proof)
            return false;
        const QImage right = transformed(proof, inks, true);
        cmsDeleteTransform(proof);
        benchmark::DoNotOptimize(left.constBits());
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
        for (const char* output : {"sRGB", "Cmyk", "CmykTiff"}) {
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
}

#define CLICK_BENCHMARK(name, ...)                                                                                     \
    BENCHMARK_CAPTURE(name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

CLICK_BENCHMARK(click, 24MP_sRGB, c24MP, false);
CLICK_BENCHMARK(floorOf, 24MP_sRGB, c24MP, false, true);
CLICK_BENCHMARK(floorOf, 24MP_sRGB_1T, c24MP, false, false);
CLICK_BENCHMARK(floorOf, 24MP_sRGB_HalfDecode, c24MP, false, true, 2);
BENCHMARK(clickCmykTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(floorCmykTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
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
    benchmark::Initialize(&argc, argv);
    if (!prepare())
        std::fprintf(stderr, "the photographs could not be written\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
