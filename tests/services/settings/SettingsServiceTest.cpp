#include "SettingsService.h"

#include "Global.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "NonRegularFiles.h"
#include "PinnedFile.h"
#include "ProfileService.h"
#include "ReadingBudget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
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
        const QDir config(MiscServices::vistrelLocation(VT_Config));
        for (const QString& name :
             config.entryList({QStringLiteral("config.json*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            NonRegularFiles::remove(config.filePath(name));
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

// A config.json that cannot be used (cut short, no object, no text, over its size, a pipe, a device, a folder, a
// link to one of them) is moved aside whole under its name with the time, within a bounded time and without being
// read past its bound; the defaults are used and saved in its place, its device identifier is carried over when it
// can still be read, and the user is told where the file went. A second damage keeps the first one's file.
TEST_F(SettingsServiceTest, AnUnusableFileIsKeptAsideAndItsIdentifierSurvives) {
    const QString id = QStringLiteral("12345678-9abc-4def-8123-456789abcdef");
    struct Damage {
        const char* name;
        std::function<QString()> make; // the pipe a reader could wait on, if any
        QByteArray bytes;              // the bytes kept, when they are a file's
        bool keepsIdentifier;
    };
    std::vector<Damage> damages;
    const auto file = [](const char* name, const QByteArray& bytes, bool keepsIdentifier) {
        return Damage{name,
                      [bytes] {
                          writeConfig(bytes);
                          return QString();
                      },
                      bytes, keepsIdentifier};
    };
    // A file cut short, as an interrupted write of another program could leave it.
    damages.push_back(file(
        "cut short",
        "{\n    \"backgroundColor\": \"#123456\",\n    \"deviceID\": \"" + id.toUtf8() + "\",\n    \"exportF", true));
    damages.push_back(file("no text", QByteArray("\x00\x01 garbage", 10), false));
    damages.push_back(file("no object", "[1, 2, 3]", false));
    // Valid settings, padded past the size a settings file may have.
    QByteArray padded = "{\"backgroundColor\": \"#123456\", \"deviceID\": \"" + id.toUtf8() + "\", \"pad\": \"";
    padded += QByteArray(int(SettingsService::maxConfigFileSize), 'x') + "\"}";
    damages.push_back(file("over its size", padded, false));
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds())
        damages.push_back(
            {kind.name, [kind] { return NonRegularFiles::make(kind.kind, configPath()); }, QByteArray(), false});

    QString previousId;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        SetUp();
        const QString pipe = damage.make();
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<SettingsService> settings;
        {
            const NonRegularFiles::PipeWatchdog watchdog({pipe}, 3000);
            const ReadingBudget budget(256 * 1024 * 1024);
            settings = std::make_unique<SettingsService>();
            EXPECT_EQ(watchdog.releases(), 0);
        }
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(settings->backgroundColor, QColor(QStringLiteral("#DCDCDC")));
        if (damage.keepsIdentifier) {
            EXPECT_EQ(settings->deviceID(), id);
        } else {
            EXPECT_TRUE(uuidPattern.match(settings->deviceID()).hasMatch());
            EXPECT_NE(settings->deviceID(), id);
            EXPECT_TRUE(log.all().contains(QStringLiteral("generated a new one")));
        }
        EXPECT_NE(settings->deviceID(), previousId);
        previousId = settings->deviceID();

        const KeptAside::Notice& notice = settings->keptFileNotice();
        EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Replaced);
        const QStringList kept =
            QDir(MiscServices::vistrelLocation(VT_Config))
                .entryList({QStringLiteral("config.json.kept-*")}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(notice.keptPath, MiscServices::vistrelLocation(VT_Config) + kept.at(0));
        if (!damage.bytes.isNull()) {
            QFile aside(notice.keptPath);
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), damage.bytes);
        }
        // The defaults are on the disk, with the identifier in use.
        EXPECT_EQ(storedObject().value(QStringLiteral("deviceID")).toString(), settings->deviceID());
        EXPECT_EQ(storedObject().size(), 16);
        EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());

        // A second damage is kept beside the first.
        writeConfig(QByteArray("{\"deviceID\": "));
        const SettingsService again;
        EXPECT_EQ(QDir(MiscServices::vistrelLocation(VT_Config))
                      .entryList({QStringLiteral("config.json.kept-*")}, QDir::AllEntries | QDir::System)
                      .size(),
                  2);
        EXPECT_TRUE(QFileInfo::exists(notice.keptPath) || QFileInfo(notice.keptPath).isSymLink());
    }
    SetUp();
}

// A damaged file that cannot be moved aside is left in place and nothing is saved over it, not even after a change;
// the user is told so.
TEST_F(SettingsServiceTest, ADamagedFileThatCannotBeMovedAsideIsNotOverwritten) {
    const QByteArray damaged = "{\"deviceID\": \"12345678-9abc-4def-8123-456789abcdef\", \"backgr";
    const PinnedFile pinned(configPath(), damaged);
    if (!pinned.unavailable().isEmpty())
        GTEST_SKIP() << pinned.unavailable().toStdString();
    LogCapture log;
    SettingsService settings;
    QSignalSpy failed(&settings, &SettingsService::saveFailed);
    EXPECT_EQ(settings.deviceID(), QStringLiteral("12345678-9abc-4def-8123-456789abcdef"));
    EXPECT_EQ(settings.keptFileNotice().outcome, KeptAside::Notice::Outcome::LeftInPlace);
    EXPECT_EQ(settings.keptFileNotice().keptPath, configPath());
    EXPECT_TRUE(log.all().contains(QStringLiteral("left in place")));
    settings.backgroundColor = QColor(Qt::blue);
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(readConfig(), damaged);
    EXPECT_TRUE(failed.isEmpty());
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
