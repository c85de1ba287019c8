#include "TiffFile.h"

#include "ImageServices.h"

#include <QFile>

#include <tiffio.h>

#include <mutex>

void TiffFile::Closer::operator()(tiff* tif) const {
    TIFFClose(tif);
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
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        return {};
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAllocation));
    Ptr tif(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options));
    TIFFOpenOptionsFree(options);
    return tif;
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
