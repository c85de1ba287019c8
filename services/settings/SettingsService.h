#pragma once

#include "ContentCredentialsSettings.h"
#include "KeptAside.h"
#include "PreviewResolution.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QColor>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

// The user's settings, kept whole in config.json in the data tree's config folder. The screens change the public
// members on the GUI thread and call save(). Three values are also read by worker tasks (the preview resolution,
// the default RAW working space, the device identifier): those are reached only through the accessors below,
// which hold the service's mutex, so a worker never sees one half-written.
//
// Whatever follows a setting (the preview's proof, a RAW image's working space) listens to changed() instead of
// to the screen that made the change.
class SettingsService : public QObject {
    Q_OBJECT

public:
    SettingsService();

    // The largest config.json read. Larger files are not settings of this program; reading one whole would only
    // cost memory.
    static constexpr qint64 maxConfigFileSize = 4 * 1024 * 1024;

    // Reads config.json into the members; a missing key takes its default. A file that cannot be used (damaged,
    // over the size, no regular file, unreadable) is kept aside (KeptAside) and the defaults are used and saved; one
    // that cannot be moved aside is left in place and nothing is saved over it. Then announces changed().
    void load();
    // Writes every member to config.json, atomically; false (with a warning, and saveFailed()) when the file could
    // not be written, the previous file then being whole. Announces changed() either way: the values in memory are
    // the ones in force, written or not, and the next save writes them all.
    bool save();
    // Whether the last attempt to write config.json failed (also one made before anyone listened to saveFailed()).
    bool lastSaveFailed() const { return m_lastSaveFailed; }
    // What the last load did with a config.json it could not use: the window tells the user once.
    const KeptAside::Notice& keptFileNotice() const { return notice; }

    QJsonObject getSettingsObject() const;
    bool saveSettingsObject(const QJsonObject& object);
    QString getConfigFilePath() const;

    RenderingIntent stringToIntent(const QString& name, RenderingIntent fallback) const;
    QString intentToString(RenderingIntent intent) const;

    static ProfileData profileDataFromJson(const QJsonObject& object);
    static QJsonObject profileDataToJson(const ProfileData& profile);
    static ContentCredentialsSettings contentCredentialsFromJson(const QJsonObject& object);
    // The export folder when none is chosen: the desktop folder, or where it does not exist (no desktop
    // environment, a fresh account) the first existing of the pictures folder and the home folder.
    static QString defaultExportFolder();
    static QJsonObject contentCredentialsToJson(const ContentCredentialsSettings& credentials);

    // The values worker tasks read; every read and write holds the mutex.
    PreviewResolution previewImageResolution() const;
    void setPreviewImageResolution(PreviewResolution resolution);
    ProfileData defaultRawColorSpace() const;
    void setDefaultRawColorSpace(const ProfileData& profile);
    QString deviceID() const;

    QColor backgroundColor;
    QColor gamutWarningColor;
    bool gamutWarningEnabled = false;
    RenderingIntent previewIntent = RenderingIntent::Perceptual;
    RenderingIntent defaultIntent = RenderingIntent::Perceptual;
    RenderingIntent exportIntent = RenderingIntent::RelativeColorimetric;
    ProfileData previewColorSpace;
    ProfileData exportColorSpace;
    bool usePreviewIntentForExport = true;
    bool usePreviewColorSpaceForExport = true;
    ContentCredentialsSettings contentCredentials;
    QString exportFolder;
    QString exportFormat;

signals:
    // The members may hold other values now (after save() or load()); emitted on the GUI thread.
    void changed();
    // A save of config.json failed; emitted on the GUI thread, after the warning.
    void saveFailed();

private:
    enum class FileState { Absent, Read, Unreadable, Damaged };
    void readValues();
    QJsonObject readSettingsObject(FileState* state, QByteArray* bytes, QString* reason) const;
    ProfileData colorSpaceSetting(const QJsonObject& object, const QString& key, const QString& defaultName) const;
    void setDeviceID(const QString& id);

    mutable QMutex sharedValuesMutex;
    ProfileData m_defaultRawColorSpace;
    PreviewResolution m_previewImageResolution = PreviewResolution::Half;
    QString m_deviceID;
    bool m_lastSaveFailed = false;
    // Set while a config.json that could not be used stands in its place (it could not be moved aside).
    bool savingBlocked = false;
    KeptAside::Notice notice;
};
