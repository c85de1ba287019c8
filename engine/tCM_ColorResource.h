#pragma once

#include "tCM_ColorResourceIF.h"

#include <QByteArray>
#include <QString>

// Reads the compiled-in ICC profiles.
class tCM_ColorResource : public tCM_ColorResourceIF {
public:
    tCM_ColorResource() = delete;

    // The folder every compiled-in profile lives in.
    static const QString& folder();

    // The whole file, when resourcePath lies in the compiled-in folder and opens; empty otherwise.
    static QByteArray ICCProfileBuffer(const QString& resourcePath);
    static QByteArray ICCProfileBuffer(eICCProfile profile);
    // The compiled-in path of a member; the bare folder for a value that names no profile.
    static QString ICCProfilePath(eICCProfile profile);
    static void initIfNeeded();
};
