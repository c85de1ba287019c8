#include "TiffFileWriter.h"

#include <tiffio.h>

TiffFileWriter::TiffFileWriter(const QString& path, int height, const std::function<bool(tiff*)>& tags)
    : m_staged(path)
    , m_height(height) {
    if (m_staged.temporaryPath().isEmpty())
        return;
    m_tif = TiffFile::create(m_staged.temporaryPath());
    m_ok = m_tif && tags(m_tif.get());
}

bool TiffFileWriter::writeRows(const uchar* rows, qsizetype stride, int count) {
    return writeScanlines(rows, stride, count);
}

bool TiffFileWriter::writeScanlines(const uchar* samples, qsizetype stride, int count) {
    if (!fits(count)) {
        m_ok = false;
        return false;
    }
    for (int y = 0; y < count && m_ok; ++y, ++m_next)
        m_ok = TIFFWriteScanline(m_tif.get(), const_cast<uchar*>(samples + qsizetype(y) * stride), uint32_t(m_next),
                                 0) == 1;
    return m_ok;
}

bool TiffFileWriter::commit() {
    // Only a file that libtiff wrote out whole and the system closed without an error is moved into place.
    if (!m_ok || m_next != m_height || !TiffFile::close(m_tif))
        return m_ok = false;
    return m_ok = m_staged.commit(durability());
}
