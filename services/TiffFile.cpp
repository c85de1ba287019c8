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
