#include "SettingsService.h"

#include "Global.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

// An integral JSON number that fits an int.
bool integralNumber(const QJsonValue& value, int* result) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    *result = int(number);
    return true;
}

QColor colorSetting(const QJsonObject& object, const QString& key, const char* fallback) {
    if (!object.contains(key))
        return QColor(QLatin1String(fallback));
    // A text that does not parse, or a value that is no text, gives an invalid colour (saved as black).
    return QColor(object.value(key).toString());
}

bool boolSetting(const QJsonObject& object, const QString& key, bool fallback) {
    const QJsonValue value = object.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QString stringSetting(const QJsonObject& object, const QString& key, const QString& fallback) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// The device identifier of a damaged file, when the damage spared it.
QString salvageDeviceID(const QByteArray& bytes) {
    static const QRegularExpression pattern(QStringLiteral(
        "\"deviceID\"\\s*:\\s*\"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\""));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(bytes));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

SettingsService::SettingsService() {
    load();
}

QString SettingsService::getConfigFilePath() const {
    return MiscServices::vistrelLocation(VT_Config) + QStringLiteral("config.json");
}

QJsonObject SettingsService::readSettingsObject(FileState* state, QByteArray* bytes, QString* reason) const {
    RegularFile file(getConfigFilePath(), maxConfigFileSize);
    if (file.status() == RegularFile::Status::Absent) {
        *state = FileState::Absent;
        return QJsonObject();
    }
    *bytes = file.readAll();
    if (bytes->isNull()) {
        *state = FileState::Unreadable;
        *reason = file.reason();
        return QJsonObject();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *state = FileState::Damaged;
        *reason = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("it holds no object");
        return QJsonObject();
    }
    *state = FileState::Read;
    return document.object();
}

QJsonObject SettingsService::getSettingsObject() const {
    FileState state;
    QByteArray bytes;
    QString reason;
    return readSettingsObject(&state, &bytes, &reason);
}

bool SettingsService::saveSettingsObject(const QJsonObject& object) {
    const QString path = getConfigFilePath();
    if (savingBlocked) {
        // The user was told at start: the file that could not be read, nor moved aside, is not written over.
        qWarning().noquote() << "Not saving config.json: the file that could not be read is still in its place.";
        return false;
    }
    QString error;
    m_lastSaveFailed =
        !MiscServices::writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented), &error);
    if (m_lastSaveFailed) {
        qWarning() << "Failed to open config.json for writing.";
        qDebug().noquote() << "config.json:" << error;
        emit saveFailed();
        return false;
    }
    return true;
}

RenderingIntent SettingsService::stringToIntent(const QString& name, RenderingIntent fallback) const {
    return renderingIntentFromName(name, fallback);
}

QString SettingsService::intentToString(RenderingIntent intent) const {
    return renderingIntentName(intent);
}

ProfileData SettingsService::profileDataFromJson(const QJsonObject& object) {
    ProfileData profile;
    const auto number = [&](const char* key, auto* field) {
        const QString name = QLatin1String(key);
        if (!object.contains(name))
            return;
        int value = 0;
        if (!integralNumber(object.value(name), &value))
            value = 0;
        *field = std::remove_pointer_t<decltype(field)>(value);
    };
    const auto text = [&](const char* key, QString* field) {
        const QString name = QLatin1String(key);
        if (object.contains(name))
            *field = object.value(name).toString();
    };
    number("builtInProfile", &profile.builtInProfile);
    number("origin", &profile.origin);
    number("type", &profile.type);
    number("colorSpace", &profile.colorSpace);
    text("path", &profile.path);
    text("description", &profile.description);
    text("originalDescription", &profile.originalDescription);
    return profile;
}

QJsonObject SettingsService::profileDataToJson(const ProfileData& profile) {
    return QJsonObject{
        {QStringLiteral("builtInProfile"), int(profile.builtInProfile)},
        {QStringLiteral("origin"), int(profile.origin)},
        {QStringLiteral("type"), int(profile.type)},
        {QStringLiteral("colorSpace"), int(profile.colorSpace)},
        {QStringLiteral("path"), profile.path},
        {QStringLiteral("description"), profile.description},
        {QStringLiteral("originalDescription"), profile.originalDescription},
    };
}

ContentCredentialsSettings SettingsService::contentCredentialsFromJson(const QJsonObject& object) {
    ContentCredentialsSettings credentials;
    const auto flag = [&](const char* key, bool* field) {
        const QString name = QLatin1String(key);
        if (object.contains(name))
            *field = object.value(name).isBool() && object.value(name).toBool();
    };
    flag("enabled", &credentials.enabled);
    flag("locked", &credentials.locked);
    if (object.contains(QStringLiteral("name")))
        credentials.name = object.value(QStringLiteral("name")).toString();
    if (object.contains(QStringLiteral("website")))
        credentials.website = object.value(QStringLiteral("website")).toString();
    return credentials;
}

QJsonObject SettingsService::contentCredentialsToJson(const ContentCredentialsSettings& credentials) {
    return QJsonObject{
        {QStringLiteral("enabled"), credentials.enabled},
        {QStringLiteral("locked"), credentials.locked},
        {QStringLiteral("name"), credentials.name},
        {QStringLiteral("website"), credentials.website},
    };
}

ProfileData SettingsService::colorSpaceSetting(const QJsonObject& object, const QString& key,
                                               const QString& defaultName) const {
    if (object.contains(key))
        return profileDataFromJson(object.value(key).toObject());
    const ProfileService* profiles = Global::shared()->profileService;
    if (!profiles) {
        qWarning() << "SettingsService: no profile catalogue to find the default colour space" << defaultName;
        return ProfileData();
    }
    return profiles->getProfileByName(defaultName);
}

void SettingsService::load() {
    readValues();
    emit changed();
}

void SettingsService::readValues() {
    FileState state;
    QByteArray bytes;
    QString reason;
    const QJsonObject object = readSettingsObject(&state, &bytes, &reason);
    const QString path = getConfigFilePath();
    QString salvagedID;
    savingBlocked = false;
    notice = KeptAside::Notice();
    if (state == FileState::Damaged || state == FileState::Unreadable) {
        // Kept for the user rather than written over: the file as it was goes aside under a name of its own, and
        // the defaults are saved in its place. Its device identifier is carried over when it can still be read.
        const QString why = QStringLiteral("config.json cannot be used (%1).").arg(reason);
        const QString aside = KeptAside::moveAside(path);
        salvagedID = salvageDeviceID(bytes);
        if (aside.isEmpty()) {
            // Left in place, and not written over while this program runs.
            savingBlocked = true;
            notice = {KeptAside::Notice::Outcome::LeftInPlace, path, why};
            qWarning().noquote() << why
                                 << "It is left in place, as it could not be moved aside; using the default "
                                    "settings without saving them.";
        } else {
            notice = {KeptAside::Notice::Outcome::Replaced, aside, why};
            qWarning().noquote() << why << "Kept as" << aside << "- using the default settings.";
        }
    }

    backgroundColor = colorSetting(object, QStringLiteral("backgroundColor"), "#DCDCDC");
    gamutWarningColor = colorSetting(object, QStringLiteral("gamutWarningColor"), "#FF0000");
    gamutWarningEnabled = boolSetting(object, QStringLiteral("gamutWarningEnabled"), false);
    previewIntent =
        stringToIntent(object.value(QStringLiteral("previewIntent")).toString(), RenderingIntent::Perceptual);
    defaultIntent =
        stringToIntent(object.value(QStringLiteral("defaultIntent")).toString(), RenderingIntent::Perceptual);
    exportIntent =
        stringToIntent(object.value(QStringLiteral("exportIntent")).toString(), RenderingIntent::RelativeColorimetric);
    previewColorSpace =
        colorSpaceSetting(object, QStringLiteral("previewColorSpace"), QStringLiteral("Adobe RGB (1998)"));
    exportColorSpace = colorSpaceSetting(object, QStringLiteral("exportColorSpace"), QStringLiteral("sRGB"));
    setDefaultRawColorSpace(
        colorSpaceSetting(object, QStringLiteral("defaultRawColorSpace"), QStringLiteral("ProPhoto RGB")));

    // Only the four resolutions the loading queue knows; anything else (a 7, a 1.5) is the default.
    int resolution = int(PreviewResolution::Half);
    if (!integralNumber(object.value(QStringLiteral("previewImageResolution")), &resolution) || resolution < 0 ||
        resolution > int(PreviewResolution::Quarter))
        resolution = int(PreviewResolution::Half);
    setPreviewImageResolution(PreviewResolution(resolution));

    usePreviewIntentForExport = boolSetting(object, QStringLiteral("usePreviewIntentForExport"), true);
    usePreviewColorSpaceForExport = boolSetting(object, QStringLiteral("usePreviewColorSpaceForExport"), true);

    const QJsonValue credentials = object.value(QStringLiteral("contentCredentials"));
    QJsonObject credentialsObject = credentials.toObject();
    if (credentials.isString())
        credentialsObject = QJsonDocument::fromJson(credentials.toString().toUtf8()).object();
    contentCredentials = contentCredentialsFromJson(credentialsObject);

    // The default desktop folder stands for "no folder chosen": where it does not exist, an existing folder takes
    // its place, so that exporting works. A folder the user chose is kept, existing or not.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    exportFolder = stringSetting(object, QStringLiteral("exportFolder"), desktop);
    if (exportFolder == desktop)
        exportFolder = defaultExportFolder();
    exportFormat = stringSetting(object, QStringLiteral("exportFormat"), QStringLiteral("TIFF"));

    QString id = object.value(QStringLiteral("deviceID")).toString();
    if (!id.isEmpty()) {
        setDeviceID(id);
        qInfo().noquote() << "Loaded persistent Device ID:" << id;
        return;
    }
    if (!salvagedID.isEmpty()) {
        setDeviceID(salvagedID);
        qInfo().noquote() << "Recovered persistent Device ID from the damaged config.json:" << salvagedID;
    } else {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        setDeviceID(id);
        if (state != FileState::Absent)
            qWarning().noquote() << "The unusable config.json held no readable Device ID; generated a new one:" << id;
        else
            qInfo().noquote() << "First run: generated new persistent Device ID:" << id;
    }
    // A damaged file that could not be moved aside is left alone: writing it would replace settings we could not see.
    if (!savingBlocked)
        save();
}

QString SettingsService::defaultExportFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return desktop;
}

bool SettingsService::save() {
    QJsonObject object;
    object.insert(QStringLiteral("backgroundColor"), backgroundColor.name());
    object.insert(QStringLiteral("gamutWarningColor"), gamutWarningColor.name());
    object.insert(QStringLiteral("gamutWarningEnabled"), gamutWarningEnabled);
    object.insert(QStringLiteral("previewIntent"), renderingIntentName(previewIntent));
    object.insert(QStringLiteral("defaultIntent"), renderingIntentName(defaultIntent));
    object.insert(QStringLiteral("exportIntent"), renderingIntentName(exportIntent));
    object.insert(QStringLiteral("previewColorSpace"), profileDataToJson(previewColorSpace));
    object.insert(QStringLiteral("exportColorSpace"), profileDataToJson(exportColorSpace));
    object.insert(QStringLiteral("defaultRawColorSpace"), profileDataToJson(defaultRawColorSpace()));
    object.insert(QStringLiteral("previewImageResolution"), int(previewImageResolution()));
    object.insert(QStringLiteral("usePreviewIntentForExport"), usePreviewIntentForExport);
    object.insert(QStringLiteral("usePreviewColorSpaceForExport"), usePreviewColorSpaceForExport);
    object.insert(QStringLiteral("contentCredentials"), contentCredentialsToJson(contentCredentials));
    object.insert(QStringLiteral("deviceID"), deviceID());
    object.insert(QStringLiteral("exportFolder"), exportFolder);
    object.insert(QStringLiteral("exportFormat"), exportFormat);
    const bool written = saveSettingsObject(object);
    emit changed();
    return written;
}

PreviewResolution SettingsService::previewImageResolution() const {
    QMutexLocker lock(&sharedValuesMutex);
    return m_previewImageResolution;
}

void SettingsService::setPreviewImageResolution(PreviewResolution resolution) {
    QMutexLocker lock(&sharedValuesMutex);
    m_previewImageResolution = resolution;
}

ProfileData SettingsService::defaultRawColorSpace() const {
    QMutexLocker lock(&sharedValuesMutex);
    return m_defaultRawColorSpace;
}

void SettingsService::setDefaultRawColorSpace(const ProfileData& profile) {
    QMutexLocker lock(&sharedValuesMutex);
    m_defaultRawColorSpace = profile;
}

QString SettingsService::deviceID() const {
    QMutexLocker lock(&sharedValuesMutex);
    return m_deviceID;
}

void SettingsService::setDeviceID(const QString& id) {
    QMutexLocker lock(&sharedValuesMutex);
    m_deviceID = id;
}
