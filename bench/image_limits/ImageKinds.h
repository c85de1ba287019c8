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
};

const QList<Kind>& all();
const Kind* find(const QString& name);

} // namespace ImageKinds
