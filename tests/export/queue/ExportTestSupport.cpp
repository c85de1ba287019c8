#include "ExportTestSupport.h"
#include "ExportTask.h"

#include "Global.h"
#include "MiscServices.h"
#include "ProfileService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTranslator>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // As at start-up: the translator before anything builds the configuration record, then the services.
        static QTranslator english;
        ASSERT_TRUE(english.load(QStringLiteral(":/translations/translations_English.qm")));
        QCoreApplication::installTranslator(&english);
        Global::shared()->initialize();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

namespace ExportTestSupport {

ProfileData catalogueProfile(const QString& name) {
    return Global::shared()->profileService->getProfileByName(name);
}

ProfileData fileProfile(const QString& path) {
    return ProfileService::createProfileData(path, ProfileOrigin::FilePath);
}

QImage testImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            line[x] =
                qRgb(qBound(0, x * 255 / qMax(1, width - 1) + n, 255),
                     qBound(0, y * 255 / qMax(1, height - 1) + n, 255), qBound(0, ((x + 2 * y) * 7) % 256 + n, 255));
        }
    }
    return image;
}

namespace {

bool writeTiff(const QImage& source, const QString& path, const QByteArray& icc, bool gray) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int samples = gray ? 1 : 3;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!icc.isEmpty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    }
    bool ok = true;
    std::vector<unsigned char> row(size_t(image.width()) * samples);
    for (int y = 0; y < image.height() && ok; ++y) {
        const uchar* pixels = image.constScanLine(y);
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = gray ? pixels[i * 3 + 1] : pixels[i];
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

bool writeRgbTiff(const QImage& image, const QString& path, const QByteArray& icc) {
    return writeTiff(image, path, icc, false);
}

bool writeGrayTiff(const QImage& image, const QString& path, const QByteArray& icc) {
    return writeTiff(image, path, icc, true);
}

ExportJob job(const QString& source, const QString& folder, const QString& format, const ProfileData& target) {
    ExportJob job;
    job.sourcePath = source;
    job.exportFolder = folder;
    job.exportFormat = format;
    job.targetProfile = target;
    job.intent = RenderingIntent::RelativeColorimetric;
    return job;
}

ExportResult runExport(ExportJob job) {
    job.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(job);
    task.setAutoDelete(false);
    ExportResult result;
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) { result = r; });
    task.run();
    return result;
}

QStringList exportCacheEntries() {
    return QDir(MiscServices::vistrelLocation(VT_Export))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QByteArray();
    }
    const QByteArray out = process.readAllStandardOutput();
    return out.isEmpty() ? QByteArrayLiteral(" ") : out;
}

StubSigner::StubSigner()
    : state(std::make_shared<State>()) {}

ExportSigner StubSigner::signer() const {
    return [state = state](const ExportSigningRequest& request) {
        QMutexLocker lock(&state->mutex);
        state->requests.append(request);
        ++state->waiting;
        state->changed.wakeAll();
        const auto cancelled = [&] {
            return state->obeyFlag && request.cancelFlag && request.cancelFlag->loadAcquire();
        };
        while (state->held && !state->releaseAll && !state->released.contains(request.sourcePath) && !cancelled()) {
            state->changed.wait(&state->mutex, 5);
        }
        --state->waiting;
        ExportSigningOutcome outcome = state->outcome;
        if (state->held && cancelled() && !state->releaseAll && !state->released.contains(request.sourcePath)) {
            outcome = ExportSigningOutcome();
            outcome.cancelled = true;
        } else if (outcome.errorType == ExportResult::NoError && !outcome.cancelled) {
            QFile::copy(request.inputPath, request.outputPath);
        }
        ++state->returned;
        return outcome;
    };
}

void StubSigner::setOutcome(const ExportSigningOutcome& outcome) {
    QMutexLocker lock(&state->mutex);
    state->outcome = outcome;
}

void StubSigner::hold(bool obeyCancelFlag) {
    QMutexLocker lock(&state->mutex);
    state->held = true;
    state->obeyFlag = obeyCancelFlag;
}

void StubSigner::release(const QString& sourcePath) {
    QMutexLocker lock(&state->mutex);
    state->released.insert(sourcePath);
    state->changed.wakeAll();
}

void StubSigner::releaseAll() {
    QMutexLocker lock(&state->mutex);
    state->releaseAll = true;
    state->changed.wakeAll();
}

bool StubSigner::waitForWaiting(int n, int milliseconds) const {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        {
            QMutexLocker lock(&state->mutex);
            if (state->waiting >= n) {
                return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return false;
}

QList<ExportSigningRequest> StubSigner::requests() const {
    QMutexLocker lock(&state->mutex);
    return state->requests;
}

int StubSigner::returned() const {
    QMutexLocker lock(&state->mutex);
    return state->returned;
}

} // namespace ExportTestSupport
