#pragma once

#include "TiffFile.h"
#include "writing/ImageRowWriter.h"
#include "writing/StagedFile.h"

#include <QString>

#include <functional>

// What the TIFF row writers share: a staged file opened with libtiff, its tags set once, rows written as scanlines in
// order, and the file moved into place at commit. A writer whose rows are not the file's samples (8-bit pixels that
// become 16-bit samples) makes them and hands them on through writeScanlines.
class TiffFileWriter : public ImageRowWriter {
public:
    // `tags` sets the tags on the open file; false from it fails the writer.
    TiffFileWriter(const QString& path, int height, const std::function<bool(tiff*)>& tags);

    // Rows that are the file's samples as they are.
    bool writeRows(const uchar* rows, qsizetype stride, int count) override;
    bool commit() override;

protected:
    bool writeScanlines(const uchar* samples, qsizetype stride, int count);
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    bool fits(int count) const { return m_ok && count > 0 && m_next + count <= m_height; }

private:
    StagedFile m_staged;
    TiffFile::Ptr m_tif;
    int m_height;
    int m_next = 0;
    bool m_ok = false;
};
