#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One catalogued image file. Copied by value into signals and worker tasks.
struct AssetData {
    QString id;             // a UUID, as text without braces; also names the asset's thumbnail file
    QString path;           // the local file path, exactly as it was added
    QDateTime lastModified; // the file's modification time when its thumbnail was made (at first, when it was added)
    qint64 fileSize = -1;   // the file's size then, in bytes; -1 when not known (a catalogue of an earlier version)
    qint32 missing = 0;     // 1 when the file was not found at start-up; never stored
};

Q_DECLARE_METATYPE(AssetData)
Q_DECLARE_METATYPE(QList<AssetData>)
