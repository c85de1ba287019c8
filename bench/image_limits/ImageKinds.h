#pragma once

#include <QList>
#include <QString>

// The files the measuring program sends down the roads, each written when it is first asked for: photographs of
// today's cameras within the image limits, and the crafted files of every hostile kind the limits are about (a few
// hundred bytes to a few megabytes each).
namespace ImageKinds {

struct Kind {
    const char* name;
    const char* what;
    const char* suffix;
    bool (*write)(const QString& path);
    // The roads this kind goes down, comma-separated; null for the image roads (thumbnail, catalogue5, preview,
    // export).
    const char* roads = nullptr;
};

const QList<Kind>& all();
// The colour profiles the limits are about (ProfileKinds.cpp): ICC profiles with float tags, embedded in images and
// chosen as the output, DNG camera profiles, and folders of profiles with long descriptions.
QList<Kind> profileKinds();
const Kind* find(const QString& name);

} // namespace ImageKinds
