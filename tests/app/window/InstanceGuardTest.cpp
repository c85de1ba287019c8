#include "InstanceGuard.h"
#include "WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A home of its own for programs started by a test: its data folder is nobody else's.
struct ProgramHome {
    QTemporaryDir dir;

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        return environment;
    }
    // Where the program keeps its folders in this home.
    QString dataFolder() const { return dir.filePath(QStringLiteral("data/Korvix/Vistrel/")); }
};

std::unique_ptr<QProcess> startProgram(const ProgramHome& home) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(home.environment());
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(QStringLiteral(VD_BINARY_DIR "/bin/vistrel"));
    EXPECT_TRUE(program->waitForStarted(10000));
    return program;
}

// Kills the program; the socket a killed owner leaves behind goes too, unless the test still needs it.
void stopProgram(QProcess& program, const ProgramHome& home, bool keepSocket = false) {
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
    if (!keepSocket)
        QLocalServer::removeServer(InstanceGuard::serverName(home.dataFolder()));
}

bool listening(const QString& dataFolder) {
    QLocalSocket socket;
    socket.connectToServer(InstanceGuard::serverName(dataFolder));
    const bool connected = socket.waitForConnected(500);
    socket.abort();
    return connected;
}

// A program that has finished its start: it listens for later starts and has written its first settings.
bool started(const ProgramHome& home) {
    return listening(home.dataFolder()) && QFileInfo::exists(home.dataFolder() + QStringLiteral("config/config.json"));
}

// Every file below the folder with its size, time and content, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        files.insert(QDir(folder).relativeFilePath(path),
                     QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()) + ' ' +
                         QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    return files;
}

} // namespace

TEST(InstanceGuard, OneOwnerPerDataFolderAndEachFolderItsOwn) {
    QTemporaryDir a, b;
    InstanceGuard first(a.path());
    InstanceGuard other(b.path());
    EXPECT_TRUE(first.ownsDataFolder());
    EXPECT_TRUE(other.ownsDataFolder()) << "another data folder, as parallel tests have";
    {
        InstanceGuard second(a.path() + QStringLiteral("/./"));
        EXPECT_FALSE(second.ownsDataFolder());
    }
    EXPECT_EQ(InstanceGuard::serverName(a.path()), InstanceGuard::serverName(a.path() + QStringLiteral("/")));
    EXPECT_NE(InstanceGuard::serverName(a.path()), InstanceGuard::serverName(b.path()));
    EXPECT_TRUE(listening(a.path()));
    EXPECT_TRUE(listening(b.path()));
}

// The program started a second time on a data folder that a running one holds: it asks that one for its window
// and ends, leaving the folder as it found it.
TEST(InstanceGuard, ASecondStartBringsUpTheRunningWindowAndLeavesTheFolderAlone) {
    ProgramHome home;
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    InstanceGuard running(home.dataFolder());
    ASSERT_TRUE(running.ownsDataFolder());
    int activations = 0;
    QObject::connect(&running, &InstanceGuard::activationRequested, [&activations] { ++activations; });
    const QMap<QString, QByteArray> before = snapshot(home.dataFolder());

    const std::unique_ptr<QProcess> second = startProgram(home);
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }, 5000));
    EXPECT_EQ(snapshot(home.dataFolder()), before) << "no folder or file made, changed or removed";
    EXPECT_EQ(QDir(home.dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"instance.lock"}));
}

// Two real programs on one data folder: the second ends at once; the first's running export keeps its working file
// and its settings and catalogue stay as they were.
TEST(InstanceGuard, TheFirstProgramKeepsItsExportAndCatalogueWhenASecondOneStarts) {
    ProgramHome home;
    const std::unique_ptr<QProcess> first = startProgram(home);
    ASSERT_TRUE(waitUntil([&] { return started(home); }, 60000));
    // What a running export of the first program is writing.
    QFile inFlight(home.dataFolder() + QStringLiteral("cache/export/{an-export}.tiff"));
    ASSERT_TRUE(inFlight.open(QIODevice::WriteOnly));
    ASSERT_EQ(inFlight.write(QByteArray(1000, 'x')), 1000);
    inFlight.close();
    const QMap<QString, QByteArray> before = snapshot(home.dataFolder());
    ASSERT_TRUE(before.contains(QStringLiteral("config/config.json")));

    const std::unique_ptr<QProcess> second = startProgram(home);
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(snapshot(home.dataFolder()), before);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(listening(home.dataFolder()));
    stopProgram(*first, home);
}

TEST(InstanceGuard, TheLockOfAKilledProgramIsTakenOver) {
    ProgramHome home;
    const std::unique_ptr<QProcess> killed = startProgram(home);
    ASSERT_TRUE(waitUntil([&] { return started(home); }, 60000));
    stopProgram(*killed, home, true);
    ASSERT_TRUE(QFileInfo::exists(home.dataFolder() + QStringLiteral("instance.lock"))) << "the kill left its lock";
    EXPECT_FALSE(listening(home.dataFolder()));

    const std::unique_ptr<QProcess> next = startProgram(home);
    EXPECT_TRUE(waitUntil([&] { return listening(home.dataFolder()); }, 60000));
    EXPECT_EQ(next->state(), QProcess::Running) << "it runs as the owner";
    InstanceGuard later(home.dataFolder());
    EXPECT_FALSE(later.ownsDataFolder());
    stopProgram(*next, home);
}

// A signed export killed while its file was being signed leaves its claimed name empty in the export folder; the
// next start of the program takes that file away and leaves the other files of the folder.
TEST(InstanceGuard, AStartAfterAKilledSignedExportLeavesNoEmptyFileInTheExportFolder) {
    ProgramHome home;
    QTemporaryDir exports;
    QFile earlier(exports.filePath(QStringLiteral("earlier.jpeg")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    ASSERT_EQ(earlier.write("an earlier export"), 17);
    earlier.close();

    QProcess probe;
    probe.setProcessEnvironment(home.environment());
    probe.start(QStringLiteral(VD_BINARY_DIR "/tests/export/queue/claimprobe/vd_claim_probe"),
                {exports.path(), QStringLiteral("IMG_0042_2026-03-01T14-05-09Z.jpeg")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitStatus(), QProcess::CrashExit);
    const QString placeholder = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    ASSERT_EQ(QFileInfo(placeholder).size(), 0);
    ASSERT_TRUE(QFileInfo::exists(placeholder));

    const std::unique_ptr<QProcess> next = startProgram(home);
    ASSERT_TRUE(waitUntil([&] { return started(home); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(placeholder));
    EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"earlier.jpeg"}));
    EXPECT_TRUE(QDir(home.dataFolder() + QStringLiteral("cache/export"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    stopProgram(*next, home);
}
