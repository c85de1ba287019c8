#include "SettingsService.h"

#include "Global.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "ProfileService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class SettingsServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The settings find their default colour spaces in the registry's catalogue.
        if (!Global::shared()->profileService)
            Global::shared()->profileService = new ProfileService;
    }
    void SetUp() override {
        QFile::remove(configPath());
        QFile::remove(configPath() + QStringLiteral(".bad"));
    }

    static QString configPath() { return MiscServices::vistrelLocation(VT_Config) + QStringLiteral("config.json"); }
    static void writeConfig(const QByteArray& bytes) {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static void writeConfig(const QJsonObject& object) { writeConfig(QJsonDocument(object).toJson()); }
    static QByteArray readConfig() {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonObject storedObject() { return QJsonDocument::fromJson(readConfig()).object(); }
    static ProfileData catalogue(const char* name) {
        return Global::shared()->profileService->getProfileByName(QLatin1String(name));
    }
};

const QRegularExpression uuidPattern(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

} // namespace

TEST_F(SettingsServiceTest, FirstRunWritesEveryKeyAndANewDeviceID) {
    LogCapture log;
    const SettingsService settings;
    EXPECT_EQ(settings.backgroundColor, QColor(QStringLiteral("#DCDCDC")));
    EXPECT_EQ(settings.gamutWarningColor, QColor(QStringLiteral("#FF0000")));
    EXPECT_FALSE(settings.gamutWarningEnabled);
    EXPECT_EQ(settings.previewIntent, RenderingIntent::Perceptual);
    EXPECT_EQ(settings.defaultIntent, RenderingIntent::Perceptual);
    EXPECT_EQ(settings.exportIntent, RenderingIntent::RelativeColorimetric);
    EXPECT_EQ(settings.previewColorSpace, catalogue("Adobe RGB (1998)"));
    EXPECT_EQ(settings.previewColorSpace.origin, ProfileOrigin::BuiltIn);
    EXPECT_EQ(settings.exportColorSpace, catalogue("sRGB"));
    EXPECT_EQ(settings.defaultRawColorSpace(), catalogue("ProPhoto RGB"));
    EXPECT_EQ(settings.previewImageResolution(), PreviewResolution::Half);
    EXPECT_TRUE(settings.usePreviewIntentForExport);
    EXPECT_TRUE(settings.usePreviewColorSpaceForExport);
    EXPECT_EQ(settings.contentCredentials, ContentCredentialsSettings());
    EXPECT_EQ(settings.exportFolder, SettingsService::defaultExportFolder());
    EXPECT_EQ(settings.exportFormat, QStringLiteral("TIFF"));
    EXPECT_TRUE(uuidPattern.match(settings.deviceID()).hasMatch()) << settings.deviceID().toStdString();

    const QJsonObject stored = storedObject();
    EXPECT_EQ(stored.size(), 16);
    EXPECT_EQ(stored.value(QStringLiteral("deviceID")).toString(), settings.deviceID());
    EXPECT_EQ(stored.value(QStringLiteral("exportFormat")).toString(), QStringLiteral("TIFF"));
    EXPECT_EQ(stored.value(QStringLiteral("exportFolder")).toString(), settings.exportFolder);
    EXPECT_EQ(stored.value(QStringLiteral("backgroundColor")).toString(), QStringLiteral("#dcdcdc"));
    EXPECT_EQ(stored.value(QStringLiteral("exportIntent")).toString(), QStringLiteral("Relative Colorimetric"));
    EXPECT_EQ(stored.value(QStringLiteral("previewColorSpace")).toObject().size(), 7);
    // Indented with four blanks, one key a line.
    EXPECT_TRUE(readConfig().contains("\n    \"backgroundColor\": \"#dcdcdc\",\n"));
    EXPECT_EQ(log.messages(QtInfoMsg),
              QStringList{QStringLiteral("First run: generated new persistent Device ID: ") + settings.deviceID()});
}

TEST_F(SettingsServiceTest, ASecondRunKeepsTheIdentifierWithoutRewriting) {
    QString first;
    {
        const SettingsService settings;
        first = settings.deviceID();
    }
    const QByteArray bytes = readConfig();
    // Date the file far back: a rewrite, even within the same clock tick, would give it a new time.
    const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    LogCapture log;
    SettingsService again;
    EXPECT_EQ(again.deviceID(), first);
    EXPECT_EQ(readConfig(), bytes);
    EXPECT_EQ(QFileInfo(configPath()).lastModified().toUTC(), written);
    EXPECT_EQ(log.messages(QtInfoMsg), QStringList{QStringLiteral("Loaded persistent Device ID: ") + first});
    again.load();
    EXPECT_EQ(QFileInfo(configPath()).lastModified().toUTC(), written);
}

TEST_F(SettingsServiceTest, StoredValuesAreReadKeyByKeyWithFallbacks) {
    const QJsonObject credentials{{QStringLiteral("enabled"), true},
                                  {QStringLiteral("locked"), true},
                                  {QStringLiteral("name"), QStringLiteral("Ana Ruiz")},
                                  {QStringLiteral("website"), QStringLiteral("https://ana.example")}};
    writeConfig(QJsonObject{
        {QStringLiteral("backgroundColor"), QStringLiteral("#ABC")},
        {QStringLiteral("gamutWarningColor"), QStringLiteral("not a colour")},
        {QStringLiteral("gamutWarningEnabled"), QStringLiteral("yes")},
        {QStringLiteral("previewIntent"), QStringLiteral("rELATIVE colorimetric")},
        {QStringLiteral("defaultIntent"), QStringLiteral("Relative")},
        {QStringLiteral("previewColorSpace"), QStringLiteral("Adobe RGB (1998)")},
        {QStringLiteral("exportColorSpace"), QJsonObject{{QStringLiteral("builtInProfile"), 11},
                                                         {QStringLiteral("origin"), 2.5},
                                                         {QStringLiteral("path"), 5},
                                                         {QStringLiteral("description"), QStringLiteral("XYZ")}}},
        {QStringLiteral("previewImageResolution"), 1.5},
        {QStringLiteral("usePreviewIntentForExport"), 0},
        {QStringLiteral("usePreviewColorSpaceForExport"), false},
        {QStringLiteral("contentCredentials"), QString::fromUtf8(QJsonDocument(credentials).toJson())},
        {QStringLiteral("deviceID"), QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100")},
        {QStringLiteral("exportFolder"), 42},
        {QStringLiteral("exportFormat"), QStringLiteral("PNG")},
        {QStringLiteral("unknownKey"), QJsonArray{1, 2}},
    });
    SettingsService settings;
    EXPECT_EQ(settings.backgroundColor.name(), QStringLiteral("#aabbcc"));
    EXPECT_FALSE(settings.gamutWarningColor.isValid());
    EXPECT_FALSE(settings.gamutWarningEnabled);
    EXPECT_EQ(settings.previewIntent, RenderingIntent::RelativeColorimetric);
    EXPECT_EQ(settings.defaultIntent, RenderingIntent::Perceptual);
    EXPECT_EQ(settings.exportIntent, RenderingIntent::RelativeColorimetric);
    // Present but no object: no profile, not the default.
    EXPECT_EQ(settings.previewColorSpace, ProfileData());
    ProfileData xyz;
    xyz.builtInProfile = BuiltInProfile::Xyz;
    xyz.origin = ProfileOrigin::BuiltIn;
    xyz.description = QStringLiteral("XYZ");
    EXPECT_EQ(settings.exportColorSpace, xyz);
    EXPECT_EQ(settings.defaultRawColorSpace(), catalogue("ProPhoto RGB"));
    EXPECT_EQ(settings.previewImageResolution(), PreviewResolution::Half);
    EXPECT_TRUE(settings.usePreviewIntentForExport);
    EXPECT_FALSE(settings.usePreviewColorSpaceForExport);
    EXPECT_EQ(settings.contentCredentials, (ContentCredentialsSettings{true, "Ana Ruiz", "https://ana.example", true}));
    EXPECT_EQ(settings.deviceID(), QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"));
    EXPECT_EQ(settings.exportFolder, SettingsService::defaultExportFolder());
    EXPECT_EQ(settings.exportFormat, QStringLiteral("PNG"));

    ASSERT_TRUE(settings.save());
    const QJsonObject stored = storedObject();
    EXPECT_EQ(stored.size(), 16);
    EXPECT_EQ(stored.value(QStringLiteral("backgroundColor")).toString(), QStringLiteral("#aabbcc"));
    EXPECT_EQ(stored.value(QStringLiteral("gamutWarningColor")).toString(), QStringLiteral("#000000"));
    EXPECT_EQ(stored.value(QStringLiteral("contentCredentials")).toObject(), credentials);
    EXPECT_EQ(stored.value(QStringLiteral("exportColorSpace")).toObject().value(QStringLiteral("builtInProfile")), 11);
    EXPECT_FALSE(stored.contains(QStringLiteral("unknownKey")));
}

// Without a desktop folder (no desktop environment, a fresh account) the default export folder is one that exists, so
// that the export buttons can be used; a folder the user chose stays as it is, even one that has gone.
TEST_F(SettingsServiceTest, TheDefaultExportFolderIsOneThatExists) {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(desktop.startsWith(home + QLatin1Char('/')) && pictures.startsWith(home + QLatin1Char('/')));
    ASSERT_FALSE(QFileInfo::exists(desktop) || QFileInfo::exists(pictures)) << "the test home has them already";
    const QString chosen = home + QStringLiteral("/gone/exports");
    const struct {
        const char* name;
        bool desktopExists;
        bool picturesExists;
        QJsonValue stored; // undefined: no key
        QString expected;
    } cases[] = {
        {"nothing but the home folder", false, false, QJsonValue::Undefined, home},
        {"no desktop, pictures", false, true, QJsonValue::Undefined, pictures},
        {"a desktop", true, true, QJsonValue::Undefined, desktop},
        {"the stored default, no desktop", false, true, desktop, pictures},
        {"the stored default, nothing", false, false, desktop, home},
        {"a stored desktop that exists", true, false, desktop, desktop},
        {"a chosen folder that has gone", false, true, chosen, chosen},
        {"the pictures folder chosen, gone", true, false, pictures, pictures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(desktop).removeRecursively();
        QDir(pictures).removeRecursively();
        if (c.desktopExists) {
            ASSERT_TRUE(QDir().mkpath(desktop));
        }
        if (c.picturesExists) {
            ASSERT_TRUE(QDir().mkpath(pictures));
        }
        QJsonObject object{{QStringLiteral("deviceID"), QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100")}};
        if (!c.stored.isUndefined())
            object.insert(QStringLiteral("exportFolder"), c.stored);
        writeConfig(object);
        const SettingsService settings;
        EXPECT_EQ(settings.exportFolder, c.expected);
    }
    // On a first run the folder taken is the one written.
    QDir(desktop).removeRecursively();
    QDir(pictures).removeRecursively();
    QFile::remove(configPath());
    const SettingsService first;
    EXPECT_EQ(first.exportFolder, home);
    EXPECT_EQ(storedObject().value(QStringLiteral("exportFolder")).toString(), home);
}

TEST_F(SettingsServiceTest, PreviewResolutionOutsideTheFourValuesIsTheDefault) {
    const struct {
        QJsonValue stored;
        PreviewResolution expected;
    } cases[] = {
        {0, PreviewResolution::Full},   {1, PreviewResolution::ThreeQuarters}, {3, PreviewResolution::Quarter},
        {7, PreviewResolution::Half},   {-1, PreviewResolution::Half},         {1.5, PreviewResolution::Half},
        {"1", PreviewResolution::Half}, {1e300, PreviewResolution::Half},      {QJsonValue(), PreviewResolution::Half},
    };
    for (const auto& c : cases) {
        QJsonObject object{{QStringLiteral("deviceID"), QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100")}};
        object.insert(QStringLiteral("previewImageResolution"), c.stored);
        writeConfig(object);
        const SettingsService settings;
        EXPECT_EQ(settings.previewImageResolution(), c.expected) << QJsonDocument(object).toJson().toStdString();
    }
}

TEST_F(SettingsServiceTest, IntentNamesAndProfileObjects) {
    const SettingsService settings;
    const struct {
        const char* name;
        RenderingIntent expected;
    } cases[] = {
        {"Perceptual", RenderingIntent::Perceptual},
        {"SATURATION", RenderingIntent::Saturation},
        {"absolute colorimetric", RenderingIntent::AbsoluteColorimetric},
        {"Relative Colorimetric", RenderingIntent::RelativeColorimetric},
        {"Relative", RenderingIntent::Saturation},
        {"", RenderingIntent::Saturation},
        {"Relative Colorimetric ", RenderingIntent::Saturation},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings.stringToIntent(QLatin1String(c.name), RenderingIntent::Saturation), c.expected) << c.name;
    EXPECT_EQ(settings.intentToString(RenderingIntent::AbsoluteColorimetric), QStringLiteral("Absolute Colorimetric"));

    const ProfileData adobe = catalogue("Adobe RGB (1998)");
    EXPECT_EQ(SettingsService::profileDataFromJson(SettingsService::profileDataToJson(adobe)), adobe);
    EXPECT_EQ(SettingsService::profileDataFromJson(QJsonObject()), ProfileData());
    const ProfileData odd = SettingsService::profileDataFromJson(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("1")}, {QStringLiteral("description"), true}});
    EXPECT_EQ(int(odd.type), 0);
    EXPECT_EQ(odd.description, QString());
    EXPECT_EQ(odd.builtInProfile, BuiltInProfile::None);

    const ContentCredentialsSettings credentials = SettingsService::contentCredentialsFromJson(
        QJsonObject{{QStringLiteral("enabled"), 1}, {QStringLiteral("name"), QStringLiteral("N")}});
    EXPECT_FALSE(credentials.enabled);
    EXPECT_EQ(credentials.name, QStringLiteral("N"));
    EXPECT_EQ(SettingsService::contentCredentialsToJson(credentials).size(), 4);
}

TEST_F(SettingsServiceTest, ADamagedFileIsKeptAsideAndItsIdentifierSurvives) {
    // A file cut short, as an interrupted write of another program could leave it.
    const QByteArray damaged = "{\n    \"backgroundColor\": \"#123456\",\n"
                               "    \"deviceID\": \"12345678-9abc-4def-8123-456789abcdef\",\n    \"exportF";
    writeConfig(damaged);
    LogCapture log;
    const SettingsService settings;
    EXPECT_EQ(settings.deviceID(), QStringLiteral("12345678-9abc-4def-8123-456789abcdef"));
    EXPECT_EQ(settings.backgroundColor, QColor(QStringLiteral("#DCDCDC")));
    QFile aside(configPath() + QStringLiteral(".bad"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_EQ(storedObject().value(QStringLiteral("deviceID")).toString(), settings.deviceID());
    EXPECT_EQ(storedObject().size(), 16);
    EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());

    // Damage that took the identifier too: a new one, said aloud, and the damaged file is still kept.
    writeConfig(QByteArray("\x00\x01 garbage", 10));
    LogCapture second;
    const SettingsService fresh;
    EXPECT_TRUE(uuidPattern.match(fresh.deviceID()).hasMatch());
    EXPECT_NE(fresh.deviceID(), settings.deviceID());
    EXPECT_TRUE(QFileInfo::exists(configPath() + QStringLiteral(".bad")));
    EXPECT_TRUE(second.all().contains(QStringLiteral("generated a new one")));

    // A top level that is no object counts as damage as well.
    writeConfig(QByteArray("[1, 2, 3]"));
    const SettingsService fromArray;
    EXPECT_EQ(storedObject().size(), 16);
}

TEST_F(SettingsServiceTest, ADamagedFileThatCannotBeMovedAsideIsNotOverwritten) {
    // The place for the kept copy is taken by a folder with content, so the damaged file cannot move there.
    const QString aside = configPath() + QStringLiteral(".bad");
    ASSERT_TRUE(QDir().mkpath(aside + QStringLiteral("/taken")));
    const QByteArray damaged = "{\"deviceID\": \"12345678-9abc-4def-8123-456789abcdef\", \"backgr";
    writeConfig(damaged);
    LogCapture log;
    const SettingsService settings;
    EXPECT_EQ(settings.deviceID(), QStringLiteral("12345678-9abc-4def-8123-456789abcdef"));
    EXPECT_EQ(readConfig(), damaged);
    EXPECT_TRUE(log.all().contains(QStringLiteral("left in place")));
    EXPECT_TRUE(QDir(aside).removeRecursively());
}

TEST_F(SettingsServiceTest, AFailedSaveReportsItAndLeavesThePreviousFile) {
    SettingsService settings;
    const QByteArray previous = readConfig();
    ASSERT_FALSE(previous.isEmpty());

    // An interrupted save leaves at most its temporary file beside config.json; the next load ignores it.
    QFile stray(configPath() + QStringLiteral(".Ab12Cd"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("{\"backgroundColor\": \"#0000");
    stray.close();
    SettingsService afterCrash;
    EXPECT_EQ(afterCrash.deviceID(), settings.deviceID());
    EXPECT_EQ(readConfig(), previous);
    QFile::remove(stray.fileName());

    // A save that cannot complete: config.json is a folder for the moment, so the new file cannot take its place.
    const QString moved = configPath() + QStringLiteral(".keep");
    ASSERT_TRUE(QFile::rename(configPath(), moved));
    ASSERT_TRUE(QDir().mkpath(configPath() + QStringLiteral("/inside")));
    settings.backgroundColor = QColor(Qt::blue);
    LogCapture log;
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(log.messages(QtWarningMsg), QStringList{QStringLiteral("Failed to open config.json for writing.")});
    EXPECT_EQ(settings.backgroundColor, QColor(Qt::blue)); // the in-memory value stays
    ASSERT_TRUE(QDir(configPath()).removeRecursively());
    ASSERT_TRUE(QFile::rename(moved, configPath()));
    EXPECT_EQ(readConfig(), previous);
    const QStringList leftovers =
        QDir(MiscServices::vistrelLocation(VT_Config)).entryList({QStringLiteral("config.json.*")}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

// What follows a setting listens to changed(): after a save, also one that could not write the file (the values in
// memory are the ones in force), and after a load, which may have put others in their place.
TEST_F(SettingsServiceTest, EverySaveAndLoadAnnouncesThatTheValuesMayHaveChanged) {
    SettingsService settings;
    QSignalSpy changed(&settings, &SettingsService::changed);
    settings.gamutWarningEnabled = true;
    EXPECT_TRUE(settings.save());
    EXPECT_EQ(changed.count(), 1);
    settings.gamutWarningEnabled = false;
    settings.load();
    EXPECT_TRUE(settings.gamutWarningEnabled);
    EXPECT_EQ(changed.count(), 2);

    const QString moved = configPath() + QStringLiteral(".keep");
    ASSERT_TRUE(QFile::rename(configPath(), moved));
    ASSERT_TRUE(QDir().mkpath(configPath() + QStringLiteral("/inside")));
    settings.gamutWarningEnabled = false;
    LogCapture log;
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(changed.count(), 3);
    ASSERT_TRUE(QDir(configPath()).removeRecursively());
    ASSERT_TRUE(QFile::rename(moved, configPath()));
}

TEST_F(SettingsServiceTest, WorkersReadTheSharedValuesWhole) {
    SettingsService settings;
    const ProfileData a = catalogue("ProPhoto RGB");
    const ProfileData b = catalogue("Rec. 2020");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const ProfileData seen = settings.defaultRawColorSpace();
            if (!(seen == a || seen == b))
                ++torn;
            const PreviewResolution resolution = settings.previewImageResolution();
            if (resolution != PreviewResolution::Full && resolution != PreviewResolution::Quarter &&
                resolution != PreviewResolution::Half)
                ++torn;
            if (settings.deviceID().size() != 36)
                ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        settings.setDefaultRawColorSpace(i % 2 ? a : b);
        settings.setPreviewImageResolution(i % 2 ? PreviewResolution::Full : PreviewResolution::Quarter);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
