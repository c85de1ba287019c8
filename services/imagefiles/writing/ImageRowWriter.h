// The writing road the writers share: staged files, profiles put into files, the row writer interface.
#pragma once

#include "StagedFile.h"

#include <QtGlobal>

// A file written a band of rows at a time, from the top, that appears at its path only once it is whole. The rows
// are those of the image's width: 32-bit RGB pixels (0xffRRGGBB) for an RGB file, four 8-bit inks a pixel (C, M, Y,
// K) for a CMYK one. The writer compresses on the band threads where its format allows. Used by one thread at a
// time; a writer that is not committed leaves nothing behind.
class ImageRowWriter {
public:
    virtual ~ImageRowWriter() = default;

    // The next `count` rows, `stride` bytes apart. False once anything failed; later calls then fail too. Memory
    // running short for the rows throws std::bad_alloc instead, for the caller to report as such; the writer has
    // failed all the same.
    virtual bool writeRows(const uchar* rows, qsizetype stride, int count) = 0;
    // After the last row: the file is finished and moved to its path. False when anything failed.
    virtual bool commit() = 0;

    // Set before commit: how commit puts the file in place (on the disk by default).
    void setDurability(StagedFile::Durability durability) { m_durability = durability; }

protected:
    StagedFile::Durability durability() const { return m_durability; }

private:
    StagedFile::Durability m_durability = StagedFile::Durability::OnDisk;
};
