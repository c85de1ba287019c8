/*
 * Turns an eICCProfile member into a path in the Qt resource folder and reads the file behind such
 * a path. Reading by member goes through reading by path, so both pass the same folder check.
 */
#include "tCM_ColorResource.h"

#include <QFile>

namespace {
// File names of the eICCProfile members, in member order.
const char* const kFileNames[] = {"Generic Lab Profile.icc",
                                  "Generic XYZ Profile.icc",
                                  "AdobeRGB1998.icc",
                                  "sRGB_Profile.icc",
                                  "TelvaRGB.icc",
                                  "P3DCI.icc",
                                  "WideGamutRGB.icc"};
// Taken from the table, so the range check in ICCProfilePath follows its length; the table's order
// must still match the enum values, which serve as indices.
constexpr int kFileCount = int(sizeof(kFileNames) / sizeof(kFileNames[0]));
} // namespace

const QString& tCM_ColorResource::folder() {
    static const QString path = QStringLiteral(":/ICC Profiles/");
    return path;
}

QByteArray tCM_ColorResource::ICCProfileBuffer(const QString& resourcePath) {
    if (!resourcePath.startsWith(folder(), Qt::CaseSensitive))
        return QByteArray();
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray tCM_ColorResource::ICCProfileBuffer(eICCProfile profile) {
    return ICCProfileBuffer(ICCProfilePath(profile));
}

QString tCM_ColorResource::ICCProfilePath(eICCProfile profile) {
    const int index = int(profile);
    // With seven names, 6 is the last valid index; -1 or 7 gives the bare folder.
    if (index < 0 || index >= kFileCount)
        return folder();
    return folder() + QLatin1String(kFileNames[index]);
}

void tCM_ColorResource::initIfNeeded() {}
