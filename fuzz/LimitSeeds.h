#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The crafted files the image limits are about, small enough for a harness to work on, for the harnesses of the
// formats they are written in: JPEG headers declaring more than their data holds, JPEG of many scans and cut off,
// PNG of several profiles and of data running on past its rows or running out before them, BMP headers without rows
// and GIF of a screen larger than its frame.
namespace LimitSeeds {

struct Seed {
    const char* harness;
    QString name;
    QByteArray bytes;
};

QList<Seed> make();

} // namespace LimitSeeds
