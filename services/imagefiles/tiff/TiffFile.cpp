#include "TiffFile.h"

#include "writing/StagedFile.h"

#include <QFile>

#include <tiffio.h>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void quietWarningHandler(const char*, const char*, va_list) {}

namespace {

// A file written through libtiff: its descriptor, and what closing it gave.
struct WrittenFile {
    int fd = -1;
    int closeResult = 0;
};

WrittenFile* file(thandle_t handle) {
    return static_cast<WrittenFile*>(handle);
}

tmsize_t readFile(thandle_t handle, void* buffer, tmsize_t size) {
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(file(handle)->fd, static_cast<char*>(buffer) + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && done == 0 ? -1 : done;
        done += n;
    }
    return done;
}

// All of it or a failure: a short write is an error libtiff sees.
tmsize_t writeFile(thandle_t handle, void* buffer, tmsize_t size) {
    return StagedFile::writeAll(file(handle)->fd, static_cast<const char*>(buffer), size) ? size : -1;
}

toff_t seekFile(thandle_t handle, toff_t offset, int whence) {
    return toff_t(::lseek(file(handle)->fd, off_t(offset), whence));
}

int closeFile(thandle_t handle) {
    WrittenFile* written = file(handle);
    written->closeResult = ::close(written->fd);
    written->fd = -1;
    return written->closeResult;
}

toff_t fileSize(thandle_t handle) {
    struct stat info {};
    return ::fstat(file(handle)->fd, &info) == 0 ? toff_t(info.st_size) : 0;
}

int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// The record of a file create() opened; null for one libtiff opened itself.
WrittenFile* writtenFile(tiff* tif) {
    return TIFFGetCloseProc(tif) == &closeFile ? file(TIFFClientdata(tif)) : nullptr;
}

TIFFOpenOptions* boundedOptions() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(TiffFile::maxAllocation));
    return options;
}

} // namespace

void TiffFile::Closer::operator()(tiff* tif) const {
    WrittenFile* written = writtenFile(tif);
    TIFFClose(tif);
    delete written;
}

void TiffFile::installQuietHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(quietWarningHandler);
        TIFFSetErrorHandler(quietWarningHandler);
    });
}

TiffFile::Ptr TiffFile::open(const QString& path, const char* mode) {
    installQuietHandlers();
    TIFFOpenOptions* options = boundedOptions();
    if (!options) {
        return {};
    }
    Ptr tif(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options));
    TIFFOpenOptionsFree(options);
    return tif;
}

TiffFile::Ptr TiffFile::create(const QString& path) {
    installQuietHandlers();
    const QByteArray name = QFile::encodeName(path);
    auto* written = new WrittenFile;
    written->fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    TIFFOpenOptions* options = written->fd >= 0 ? boundedOptions() : nullptr;
    tiff* tif = options ? TIFFClientOpenExt(name.constData(), "w", written, readFile, writeFile, seekFile, closeFile,
                                            fileSize, mapNothing, unmapNothing, options)
                        : nullptr;
    if (options)
        TIFFOpenOptionsFree(options);
    if (!tif) {
        if (written->fd >= 0)
            ::close(written->fd);
        delete written;
        return {};
    }
    return Ptr(tif);
}

bool TiffFile::close(Ptr& tif) {
    if (!tif)
        return false;
    const bool flushed = TIFFFlush(tif.get()) == 1;
    WrittenFile* written = writtenFile(tif.get());
    TIFFClose(tif.release());
    const bool closed = !written || written->closeResult == 0;
    delete written;
    return flushed && closed;
}

QByteArray TiffFile::iccProfile(tiff* tif) {
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) != 1 || !data || count == 0) {
        return {};
    }
    return QByteArray(static_cast<const char*>(data), qsizetype(count));
}

bool TiffFile::setIccProfile(tiff* tif, const QByteArray& icc) {
    return TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData()) == 1;
}
