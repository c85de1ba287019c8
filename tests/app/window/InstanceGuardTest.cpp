#include "InstanceGuard.h"
#include "NonRegularFiles.h"
#include "Sanitizer.h"
#include "WaitUntil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A home of its own for programs started by a test: its data folder is nobody else's, and so is the runtime folder
// (as the session gives each user one), for the test and for the programs it starts. The runtime folder and the data
// home are named inside the home; an empty runtime name gives a session without a runtime folder.
struct ProgramHome {
    QTemporaryDir dir;
    QString runtime;
    QString dataHome;

    explicit ProgramHome(const QString& runtimeName = QStringLiteral("run"),
                         const QString& dataName = QStringLiteral("data"))
        : dataHome(dir.filePath(dataName)) {
        if (runtimeName.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
            return;
        }
        runtime = dir.filePath(runtimeName);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    ~ProgramHome() { qunsetenv("XDG_RUNTIME_DIR"); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        if (runtime.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return environment;
    }
    // Where the program keeps its folders in this home.
    QString dataFolder() const { return dataHome + QStringLiteral("/Korvix/Vistrel/"); }
};

// Root passes every check of a file's mode: a start that must find a file or folder out of its reach runs without
// the capabilities that let it past, as any other user's program would. Nothing to drop for another user.
void holdToModes(QProcess& process) {
    process.setChildProcessModifier([] {
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    });
}

std::unique_ptr<QProcess> startProgram(const ProgramHome& home, bool heldToModes = false,
                                       QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
    auto program = std::make_unique<QProcess>();
    if (heldToModes)
        holdToModes(*program);
    program->setProcessEnvironment(home.environment());
    program->setProcessChannelMode(channels);
    program->start(QStringLiteral(VD_BINARY_DIR "/bin/vistrel"));
    EXPECT_TRUE(program->waitForStarted(10000));
    return program;
}

// Starts the probe that holds the folder while it ends, and waits until it says it is ending: whether it did.
bool startEndingHolder(QProcess& probe, const ProgramHome& home) {
    probe.setProcessEnvironment(home.environment());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(VD_BINARY_DIR "/tests/app/window/closingprobe/vd_closing_probe"));
    if (!probe.waitForStarted(10000))
        return false;
    while (!probe.canReadLine() && probe.waitForReadyRead(60000)) {
    }
    return probe.readLine() == QByteArray("ending\n");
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

namespace {

// The program's answer to a start that asks for its window: "shown", "closing", or nothing.
QByteArray answerOf(const QString& dataFolder) {
    QLocalSocket socket;
    socket.connectToServer(InstanceGuard::serverName(dataFolder));
    if (!socket.waitForConnected(500))
        return {};
    socket.write("activate\n");
    while (!socket.canReadLine() && socket.waitForReadyRead(1000)) {
    }
    return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
}

// The process that holds the data folder's lock, as its lock file says.
qint64 lockHolder(const QString& dataFolder) {
    QFile lock(dataFolder + QStringLiteral("instance.lock"));
    return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : -1;
}

// The file a local server name stands for.
QString socketPath(const QString& name) {
    return name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
}

// A socket file that nobody listens on, as a program that was killed, or another user's, leaves behind.
bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// The name later starts reach the running program by lies in the user's own runtime folder, and where there is no
// such folder (unset, someone else's, one that others may enter), inside the data folder: never in a folder that
// other users share, where they could take the name or block it.
TEST(InstanceGuard, TheNameLiesInTheUsersOwnRuntimeFolderOrTheDataFolder) {
    QTemporaryDir base;
    const QString dataFolder = base.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QString canonicalData = QFileInfo(dataFolder).canonicalFilePath();
    const QString runtime = base.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString canonicalRuntime = QFileInfo(runtime).canonicalFilePath();
    struct Case {
        const char* what;
        const char* variable; // null: unset
        mode_t mode;
        bool someoneElses;
        bool inRuntime;
    };
    const QByteArray runtimePath = QFile::encodeName(runtime);
    const Case cases[] = {
        {"the user's own runtime folder", runtimePath.constData(), 0700, false, true},
        {"a runtime folder others may enter", runtimePath.constData(), 0755, false, false},
        {"a runtime folder shared like /tmp", runtimePath.constData(), 01777, false, false},
        {"another user's runtime folder", runtimePath.constData(), 0700, true, false},
        {"no runtime folder", nullptr, 0700, false, false},
        {"a runtime folder that does not exist", "/nonexistent/run/user", 0700, false, false},
        {"a relative runtime folder", "run", 0700, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.someoneElses && ::getuid() != 0)
            continue; // only root can give the folder to someone else
        ASSERT_EQ(::chmod(runtimePath.constData(), c.mode), 0);
        ASSERT_EQ(::chown(runtimePath.constData(), c.someoneElses ? 65534 : ::getuid(), ::getgid()), 0);
        if (c.variable)
            qputenv("XDG_RUNTIME_DIR", c.variable);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString name = InstanceGuard::serverName(dataFolder);
        const QString folder = QFileInfo(name).absolutePath();
        EXPECT_EQ(folder, c.inRuntime ? canonicalRuntime : canonicalData) << qPrintable(name);
        if (c.inRuntime) {
            EXPECT_NE(name, InstanceGuard::serverName(base.path())) << "each data folder its own name";
            EXPECT_EQ(name, InstanceGuard::serverName(dataFolder + QStringLiteral("/./")));
        }
        {
            InstanceGuard guard(dataFolder);
            ASSERT_TRUE(guard.ownsDataFolder());
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &status), 0) << "it listens there";
            EXPECT_TRUE(S_ISSOCK(status.st_mode));
            EXPECT_EQ(status.st_mode & 077, 0u) << "for the user alone";
        }
        EXPECT_FALSE(QFileInfo::exists(name)) << "gone with its program";
    }
    ASSERT_EQ(::chown(runtimePath.constData(), ::getuid(), ::getgid()), 0);
    qunsetenv("XDG_RUNTIME_DIR");
}

// A start that finds the folder held by a program that cannot be reached (a stale socket at the name, as a killed
// program or another user leaves one, or a listener that never answers) gives up on it within the bound, says so
// in its log and stays, with its message on the screen, until the user has read it; it leaves the folder alone.
TEST(InstanceGuard, ASecondStartWhoseHolderDoesNotAnswerStaysWithItsMessageAndLeavesTheFolderAlone) {
    for (const bool silentListener : {false, true}) {
        SCOPED_TRACE(silentListener ? "a listener that never answers" : "a stale socket file");
        ProgramHome home;
        ASSERT_TRUE(QDir().mkpath(home.dataFolder() + QStringLiteral("config")));
        // The holder is alive (this test), so its lock is not stale.
        QLockFile held(home.dataFolder() + QStringLiteral("instance.lock"));
        ASSERT_TRUE(held.tryLock(0));
        const QString name = InstanceGuard::serverName(home.dataFolder());
        QLocalServer silent;
        if (silentListener)
            ASSERT_TRUE(silent.listen(name));
        else
            ASSERT_TRUE(leaveStaleSocket(socketPath(name)));
        const QMap<QString, QByteArray> before = snapshot(home.dataFolder());

        QElapsedTimer timer;
        timer.start();
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(QStringLiteral(VD_BINARY_DIR "/bin/vistrel"));
        QString log;
        // The wait itself is at most 1.5 s; the rest is the program's own start, slower under the sanitizer.
        EXPECT_TRUE(waitUntil(
            [&] {
                log += QString::fromLocal8Bit(second.readAllStandardError());
                return log.contains(QStringLiteral("does not answer")) || second.state() == QProcess::NotRunning;
            },
            1500 + (Sanitizer::kAddress ? 3000 : 1000)))
            << "after " << timer.elapsed() << " ms";
        EXPECT_TRUE(log.contains(QStringLiteral("does not answer"))) << qPrintable(log);
        EXPECT_FALSE(second.waitForFinished(1000))
            << "it ended without a word to the user, status " << second.exitCode();
        EXPECT_EQ(snapshot(home.dataFolder()), before);
        second.kill();
        second.waitForFinished(10000);
        silent.close();
        QFile::remove(socketPath(name));
    }
}

// A program that is ending answers later starts that it is closing; such a start waits for it and, once it has let
// go of the folder, is the folder's program, or, when it is still closing after the bound, ends and says so.
TEST(InstanceGuard, AStartWhileTheHolderIsClosingWaitsForItWithinABound) {
    QTemporaryDir folder;
    auto first = std::make_unique<InstanceGuard>(folder.path());
    ASSERT_TRUE(first->ownsDataFolder());
    EXPECT_EQ(answerOf(folder.path()), QByteArray("shown"));
    first->beginClosing();
    EXPECT_EQ(answerOf(folder.path()), QByteArray("closing"));
    {
        InstanceGuard second(folder.path());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(second.settle(1500, 400), InstanceGuard::Settled::StillClosing);
        EXPECT_GE(timer.elapsed(), 400);
        EXPECT_LT(timer.elapsed(), 1500);
        EXPECT_FALSE(second.ownsDataFolder());
    }
    InstanceGuard third(folder.path());
    std::thread ends([&first] {
        QThread::msleep(300);
        first.reset();
    });
    EXPECT_EQ(third.settle(1500, 10000), InstanceGuard::Settled::Owner);
    ends.join();
    EXPECT_TRUE(third.ownsDataFolder());
    EXPECT_EQ(answerOf(folder.path()), QByteArray("shown")) << "the new holder listens";
}

// The real program started while the one before it is ending, its end held by a task: the second start neither
// sends its request to the closing window and ends, nor runs beside it. It waits, and comes up as the folder's program
// once the first has let go of the folder: when the held task ends, and when the end stops waiting for it.
TEST(InstanceGuard, ASecondStartDuringTheFirstsEndWaitsForItAndThenStarts) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the held task ends" : "the end stops waiting for the held task");
        ProgramHome home;
        QProcess first;
        ASSERT_TRUE(startEndingHolder(first, home));

        const std::unique_ptr<QProcess> second = startProgram(home);
        QElapsedTimer sinceEnding;
        sinceEnding.start();
        bool released_ = false;
        // While the first runs, only it answers, and it says it is closing; the second waits.
        while (first.state() != QProcess::NotRunning) {
            const QByteArray answer = answerOf(home.dataFolder());
            if (first.state() == QProcess::NotRunning)
                break;
            // The first has let go of the folder once its work there is done, and may still be ending its process.
            if (answer == "shown")
                EXPECT_EQ(lockHolder(home.dataFolder()), second->processId()) << "an answer beside the first";
            else
                EXPECT_TRUE(answer == "closing" || answer.isEmpty()) << answer.constData();
            EXPECT_EQ(second->state(), QProcess::Running) << "the second start ended while the first was ending";
            if (released && !released_ && sinceEnding.elapsed() > 700) {
                first.write("go\n");
                first.waitForBytesWritten(1000);
                released_ = true;
            }
            first.waitForFinished(20);
        }
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_LT(sinceEnding.elapsed(), 10000);
        EXPECT_EQ(second->state(), QProcess::Running);
        EXPECT_TRUE(waitUntil([&] { return answerOf(home.dataFolder()) == "shown"; }, 60000))
            << "the second start is the folder's program";
        EXPECT_TRUE(waitUntil([&] { return started(home); }, 60000));
        stopProgram(*second, home);
    }
}

namespace {

// What a start must come to: a window of its own or a message, within this long of being started; the sanitizer's
// programs start several times slower.
constexpr int kStartBoundMs = 3000 + (Sanitizer::kAddress ? 3000 : 0);

// A program that starts as the application does until it knows whether the data folder is its own (see the probe).
std::unique_ptr<QProcess> startProbe(const ProgramHome& home, const QString& locale = QStringLiteral("en_US.UTF-8"),
                                     bool heldToModes = false) {
    auto probe = std::make_unique<QProcess>();
    if (heldToModes)
        holdToModes(*probe);
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("LC_ALL"), locale);
    probe->setProcessEnvironment(environment);
    probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe->start(QStringLiteral(VD_BINARY_DIR "/tests/app/window/guardprobe/vd_guard_probe"));
    EXPECT_TRUE(probe->waitForStarted(10000));
    return probe;
}

// The probe's report up to how its start went ("owner" or "ended STATUS"), as long as it comes within the bound.
QStringList outcomeOf(QProcess& probe, int boundMs = kStartBoundMs) {
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < boundMs) {
        while (probe.canReadLine()) {
            lines.append(QString::fromUtf8(probe.readLine()).trimmed());
            if (lines.last() == QLatin1String("owner") || lines.last().startsWith(QLatin1String("ended ")))
                return lines;
        }
        if (!probe.waitForReadyRead(int(qMax<qint64>(1, boundMs - timer.elapsed()))) &&
            probe.state() == QProcess::NotRunning && !probe.canReadLine())
            break;
    }
    lines.append(QStringLiteral("(nothing within %1 ms)").arg(boundMs));
    return lines;
}

// Lets an owner probe go and sees it end well.
void release(QProcess& probe) {
    probe.write("go\n");
    probe.closeWriteChannel();
    EXPECT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
}

void writeLock(const ProgramHome& home, const QByteArray& content, bool old) {
    const QString path = home.dataFolder() + QStringLiteral("instance.lock");
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(lock.write(content), content.size());
    lock.close();
    if (old) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

// A lock file that names no program (empty, cut short, garbled, as a power cut, a damaged disk or a tool leaves it)
// is taken over when nothing answers at the name, however fresh the file: the start comes up as the folder's
// program within the bound.
TEST(InstanceGuard, ALockThatNamesNoProgramIsTakenOverWhileNothingAnswersForIt) {
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    const struct {
        const char* what;
        QByteArray content;
        bool old;
        bool staleSocket;
    } cases[] = {
        {"an empty lock a power cut left, with its socket", "", true, true},
        {"an empty lock a tool truncated just now", "", false, false},
        {"a lock cut short in its process id", "4", true, false},
        {"a lock cut short in its host name", ownPid + "\nvistrel\nho", true, false},
        {"a lock cut short in its machine id, just now", ownPid + "\nvistrel\nhost\n4f3a", false, false},
        {"a lock of zeros, as a damaged disk leaves it", QByteArray(96, '\0'), true, false},
        {"a lock that holds no number", "vistrel\nhost\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
        writeLock(home, c.content, c.old);
        if (c.staleSocket) {
            ASSERT_TRUE(leaveStaleSocket(socketPath(InstanceGuard::serverName(home.dataFolder()))));
        }

        const std::unique_ptr<QProcess> probe = startProbe(home);
        EXPECT_EQ(outcomeOf(*probe), QStringList({"owner"}));
        EXPECT_EQ(lockHolder(home.dataFolder()), probe->processId()) << "its own lock in the file's place";
        EXPECT_EQ(answerOf(home.dataFolder()), QByteArray("shown")) << "later starts reach it";
        release(*probe);
    }
}

// The same lock is left alone while someone holds it (a start that has made it and is writing it, or a program
// whose file was cut short under it) or while the name answers: such a start reaches the holder or says that it
// does not answer.
TEST(InstanceGuard, ALockThatNamesNoProgramIsLeftToAHolderThatKeepsItOrAnswers) {
    for (const bool answering : {false, true}) {
        SCOPED_TRACE(answering ? "the name answers" : "the file is kept locked and the name is silent");
        ProgramHome home;
        ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
        writeLock(home, QByteArray(), true);
        const QString path = home.dataFolder() + QStringLiteral("instance.lock");
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (!answering) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        QLocalServer holder;
        if (answering) {
            ASSERT_TRUE(holder.listen(InstanceGuard::serverName(home.dataFolder())));
            QObject::connect(&holder, &QLocalServer::newConnection, [&holder] {
                QLocalSocket* socket = holder.nextPendingConnection();
                QObject::connect(socket, &QLocalSocket::readyRead, [socket] {
                    if (socket->canReadLine() && socket->readLine() == "activate\n")
                        socket->write("shown\n");
                });
            });
        }

        const std::unique_ptr<QProcess> probe = startProbe(home);
        QStringList lines;
        // The holder answers on this thread: its events run while the probe waits.
        ASSERT_TRUE(waitUntil([&] { return probe->state() == QProcess::NotRunning; }, kStartBoundMs));
        while (probe->canReadLine())
            lines.append(QString::fromUtf8(probe->readLine()).trimmed());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), answering ? QStringLiteral("ended 0") : QStringLiteral("ended 1"));
        EXPECT_EQ(lines.size(), answering ? 1 : 2) << qPrintable(lines.join(QLatin1Char('\n')));
        struct stat opened {};
        struct stat named {};
        ASSERT_EQ(::fstat(fd, &opened), 0);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &named), 0) << "the lock is still there";
        EXPECT_EQ(opened.st_ino, named.st_ino) << "the same file";
        EXPECT_EQ(contentOf(path), QByteArray());
        ::close(fd);
    }
}

// Starts made at the same moment on a lock that names no program: one takes it over and comes up, each of the
// others finds that one and brings its window up. None takes the lock from another.
TEST(InstanceGuard, StartsMadeTogetherOnALockThatNamesNoProgramGiveOneProgram) {
    constexpr int kStarts = 6;
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "a lock left long ago" : "a lock truncated just now");
        for (int round = 0; round < 2; ++round) {
            ProgramHome home;
            ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
            writeLock(home, QByteArray(), old);
            std::vector<std::unique_ptr<QProcess>> probes;
            for (int i = 0; i < kStarts; ++i)
                probes.push_back(startProbe(home));
            QProcess* owner = nullptr;
            int activated = 0;
            for (const auto& probe : probes) {
                const QStringList lines = outcomeOf(*probe, kStartBoundMs + 2000);
                if (lines == QStringList({"owner"})) {
                    EXPECT_EQ(owner, nullptr) << "a second owner";
                    owner = probe.get();
                } else {
                    EXPECT_EQ(lines, QStringList({"ended 0"}));
                    activated += lines == QStringList({"ended 0"});
                }
            }
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(activated, kStarts - 1);
            EXPECT_EQ(lockHolder(home.dataFolder()), owner->processId());
            int requests = 0;
            EXPECT_TRUE(waitUntil(
                [&] {
                    while (owner->canReadLine())
                        requests += owner->readLine().trimmed() == "activated";
                    return requests == kStarts - 1;
                },
                5000));
            release(*owner);
            for (const auto& probe : probes)
                probe->waitForFinished(10000);
        }
    }
}

// A start whose running program does not answer (it takes no request, or it hangs: here it is stopped) tells the
// user so in a dialog, in the user's language, and ends with a failure, within the bound.
TEST(InstanceGuard, AStartWhoseRunningProgramDoesNotAnswerSaysSoInADialog) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral("translations_German.qm"), QStringLiteral(":/translations")));
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the running program stopped" : "a holder that takes no request");
        ProgramHome home;
        ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
        std::unique_ptr<QProcess> first;
        QLockFile held(home.dataFolder() + QStringLiteral("instance.lock"));
        QLocalServer silent;
        if (stopped) {
            first = startProgram(home);
            ASSERT_TRUE(waitUntil([&] { return started(home); }, 60000));
            ASSERT_EQ(::kill(pid_t(first->processId()), SIGSTOP), 0);
        } else {
            ASSERT_TRUE(held.tryLock(0));
            ASSERT_TRUE(silent.listen(InstanceGuard::serverName(home.dataFolder())));
        }
        const QMap<QString, QByteArray> before = snapshot(home.dataFolder());

        const struct {
            const char* locale;
            QString heading;
            QString body;
        } languages[] = {
            {"en_US.UTF-8", QStringLiteral("Warning"),
             QStringLiteral("Vistrel Duru is already running but does not respond. Wait until it responds, or end "
                            "it, and then open Vistrel Duru again.")},
            {"de_DE.UTF-8", german.translate("AppStrings", "common.warning"),
             german.translate("AppStrings", "misc.instanceNotResponding")},
        };
        for (const auto& language : languages) {
            SCOPED_TRACE(language.locale);
            ASSERT_FALSE(language.body.isEmpty());
            const std::unique_ptr<QProcess> probe = startProbe(home, QLatin1String(language.locale));
            EXPECT_EQ(outcomeOf(*probe),
                      QStringList(
                          {QStringLiteral("dialog InfoDialog|Vistrel Duru|%1|%2").arg(language.heading, language.body),
                           QStringLiteral("ended 1")}));
            probe->waitForFinished(10000);
        }
        EXPECT_EQ(snapshot(home.dataFolder()), before) << "the folder is left to its program";
        if (first) {
            ::kill(pid_t(first->processId()), SIGCONT);
            stopProgram(*first, home);
        }
    }
}

// Where the socket's usual path would be longer than a socket address may be (a deep runtime folder, or a deep data
// folder without one), the program listens in the user's own short folder instead, and a second start reaches it
// there and brings its window up.
TEST(InstanceGuard, ASecondStartReachesTheFirstWhenTheUsualSocketPathIsTooLong) {
    constexpr int kUsualLength = 165;
    for (const bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "a deep runtime folder" : "a deep data folder and no runtime folder");
        QTemporaryDir probeDir;
        const int base = int(QFileInfo(probeDir.path()).canonicalFilePath().size()) + 1;
        // The runtime name is the folder and "/vistrel-" with 24 hex digits; the data folder's, the folder and
        // "/Korvix/Vistrel/instance.socket".
        const int padding = kUsualLength - base - (runtime ? 33 : 31);
        ASSERT_GT(padding, 10);
        const QString deep = QString(padding / 2, QLatin1Char('d')) + QLatin1Char('/') +
                             QString(padding - padding / 2 - 1, QLatin1Char('e'));
        ProgramHome home(runtime ? deep : QString(), runtime ? QStringLiteral("data") : deep);
        ASSERT_EQ(QFileInfo(home.dir.path()).canonicalFilePath().size() + 1, base) << "temporary folders alike";
        const QString usual = runtime ? QFileInfo(home.runtime).canonicalFilePath() + QStringLiteral("/vistrel-") +
                                            QString(24, QLatin1Char('0'))
                                      : QFileInfo(home.dir.path()).canonicalFilePath() + QLatin1Char('/') + deep +
                                            QStringLiteral("/Korvix/Vistrel/instance.socket");
        ASSERT_EQ(QFile::encodeName(usual).size(), kUsualLength);

        const QString name = InstanceGuard::serverName(home.dataFolder());
        EXPECT_EQ(QFileInfo(name).absolutePath(), InstanceGuard::shortNameFolder());
        EXPECT_EQ(name, InstanceGuard::serverName(home.dataFolder() + QStringLiteral("./"))) << "derived alike";
        const std::unique_ptr<QProcess> first = startProgram(home);
        ASSERT_TRUE(waitUntil([&] { return started(home); }, 60000)) << "it listens at " << qPrintable(name);
        struct stat folder {};
        struct stat socket {};
        ASSERT_EQ(::lstat(QFile::encodeName(InstanceGuard::shortNameFolder()).constData(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_uid, ::getuid());
        EXPECT_EQ(folder.st_mode & 077, 0u) << "the user's alone";
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &socket), 0);
        EXPECT_TRUE(S_ISSOCK(socket.st_mode));
        EXPECT_EQ(socket.st_mode & 077, 0u);

        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<QProcess> second = startProgram(home);
        ASSERT_TRUE(second->waitForFinished(30000));
        EXPECT_LT(timer.elapsed(), kStartBoundMs);
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0) << "it brought the first's window up";
        EXPECT_EQ(first->state(), QProcess::Running);
        stopProgram(*first, home);
    }
}

// The short folder serves only while it is this user's own and nobody else may enter it: made so when missing, closed
// when it is the user's and open to others, and never used when it is someone else's, a link or no folder.
TEST(InstanceGuard, TheShortFolderIsUsedOnlyWhileItIsTheUsersAlone) {
    QTemporaryDir base;
    const struct {
        const char* what;
        std::function<bool(const QString&)> make; // what stands at the path
        bool asIs;                                // private without making
        bool made;                                // private once made
        mode_t modeAfter;                         // 0: not checked
    } cases[] = {
        {"missing", [](const QString&) { return true; }, false, true, 0700},
        {"the user's, closed", [](const QString& p) { return ::mkdir(QFile::encodeName(p).constData(), 0700) == 0; },
         true, true, 0700},
        {"the user's, open to others",
         [](const QString& p) {
             return ::mkdir(QFile::encodeName(p).constData(), 0700) == 0 &&
                    ::chmod(QFile::encodeName(p).constData(), 0777) == 0;
         },
         false, true, 0700},
        {"someone else's",
         [](const QString& p) {
             return ::mkdir(QFile::encodeName(p).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(p).constData(), 65534, 65534) == 0;
         },
         false, false, 0700},
        {"a link to a folder of the user's",
         [&base](const QString& p) {
             const QString target = base.filePath(QStringLiteral("target"));
             return QDir().mkpath(target) &&
                    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                    QFile::link(target, p);
         },
         false, false, 0},
        {"a file",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly);
         },
         false, false, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (QLatin1String(c.what) == QLatin1String("someone else's") && ::getuid() != 0)
            continue; // only root can give a folder to someone else
        const QString path = base.filePath(QStringLiteral("short%1").arg(index++));
        ASSERT_TRUE(c.make(path));
        EXPECT_EQ(InstanceGuard::privateFolder(path, false), c.asIs);
        EXPECT_EQ(InstanceGuard::privateFolder(path, true), c.made);
        struct stat status {};
        if (c.modeAfter != 0 && ::lstat(QFile::encodeName(path).constData(), &status) == 0) {
            EXPECT_EQ(status.st_mode & 0777, c.modeAfter) << "left as it was when someone else's";
        }
    }
}

namespace {

// The id of a process that has ended.
qint64 goneProcess() {
    QProcess ended;
    ended.start(QStringLiteral("true"));
    EXPECT_TRUE(ended.waitForStarted(10000));
    // Known while the process is taken for running, which it is until its end has been seen.
    const qint64 id = ended.processId();
    ended.waitForFinished(10000);
    EXPECT_GT(id, 0);
    return id;
}

// A lock record as QLockFile writes it, of a program of ours on this machine that has ended.
QByteArray staleRecord() {
    return QByteArray::number(goneProcess()) + "\nvistrel\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

QByteArray writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    EXPECT_EQ(file.write(content), content.size());
    return content;
}

// What stands at a name, to see that a start left it as it was: its kind, its file, and a regular file's content.
QByteArray standing(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "(nothing)";
    QByteArray what = QByteArray::number(quint64(status.st_mode)) + ' ' + QByteArray::number(quint64(status.st_ino));
    if (S_ISREG(status.st_mode))
        what += ' ' + contentOf(path);
    return what;
}

// The English message of a start that finds something at its lock's name that cannot be a lock.
QString unusableLockMessage(const QString& path) {
    return QStringLiteral("Vistrel Duru cannot open its data folder: the lock file there is not one it can use (a "
                          "folder, a link, a special file, or a file it may not read or change). Remove it, and then "
                          "open Vistrel Duru again:\n%1")
        .arg(path);
}

QString dialogLine(const QString& heading, const QString& body) {
    return QStringLiteral("dialog InfoDialog|Vistrel Duru|%1|%2").arg(heading, QString(body).replace('\n', "\\n"));
}

// Of probes started together, the one that came up as the folder's program, each of the others having brought its
// window up; null when none did.
QProcess* theOneOwner(const std::vector<std::unique_ptr<QProcess>>& probes) {
    QProcess* owner = nullptr;
    for (const auto& probe : probes) {
        const QStringList lines = outcomeOf(*probe);
        if (lines == QStringList({"owner"})) {
            EXPECT_EQ(owner, nullptr) << "a second owner";
            owner = probe.get();
        } else {
            EXPECT_EQ(lines, QStringList({"ended 0"}));
        }
    }
    return owner;
}

// Stops whatever a test started and has not ended yet: a start caught in a read must not outlive its test.
void stopAll(const std::vector<std::unique_ptr<QProcess>>& processes) {
    for (const auto& process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

} // namespace

// Whatever stands at the lock's name that cannot be a lock of the program (a pipe, a folder, a link to anything but
// a lock record, a device, a file the user may not read or change, one far larger than a record, or a pipe where the
// remover of a stale lock makes its own lock) is judged without reading it: no start waits on it, none blames a
// program that does not run. Each says, within the bound, which file to remove, and leaves it as it was. The
// application itself says so in its log and keeps its message on the screen until the user has read it.
TEST(InstanceGuard, WhatCannotBeALockIsNamedForRemovalAndNoStartWaitsOnIt) {
    const bool root = ::getuid() == 0;
    struct Case {
        QString what;
        std::function<void(const QString& lock, const ProgramHome& home)> make;
        bool rmlock = false;      // what cannot be a lock stands where the stale lock's remover makes its own
        bool heldToModes = false; // the starts are held to the file's mode
    };
    std::vector<Case> cases;
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds())
        cases.push_back({QLatin1String(kind.name),
                         [kind](const QString& lock, const ProgramHome&) { NonRegularFiles::make(kind.kind, lock); }});
    cases.push_back(
        {QStringLiteral("a link to a file of the user's"), [](const QString& lock, const ProgramHome& home) {
             writeFile(home.dir.filePath(QStringLiteral("notes.txt")), "my notes\n");
             QFile::link(home.dir.filePath(QStringLiteral("notes.txt")), lock);
         }});
    cases.push_back({QStringLiteral("a link that leads nowhere"), [](const QString& lock, const ProgramHome& home) {
                         QFile::link(home.dir.filePath(QStringLiteral("gone")), lock);
                     }});
    cases.push_back({QStringLiteral("a lock of a program that has gone, that the user may not read"),
                     [](const QString& lock, const ProgramHome&) {
                         writeFile(lock, staleRecord());
                         ::chmod(QFile::encodeName(lock).constData(), 0);
                     },
                     false, true});
    cases.push_back({QStringLiteral("a lock of a program that has gone, that the user may read but not change"),
                     [](const QString& lock, const ProgramHome&) {
                         writeFile(lock, staleRecord());
                         ::chmod(QFile::encodeName(lock).constData(), 0444);
                     },
                     false, true});
    if (root) {
        // As a start of the program under another account (or with sudo) leaves it.
        cases.push_back({QStringLiteral("a lock of another user's"),
                         [](const QString& lock, const ProgramHome&) {
                             writeFile(lock, staleRecord());
                             ::chown(QFile::encodeName(lock).constData(), 65534, 65534);
                         },
                         false, true});
    }
    cases.push_back({QStringLiteral("a file of a mebibyte"),
                     [](const QString& lock, const ProgramHome&) { writeFile(lock, QByteArray(1 << 20, 'x')); }});
    cases.push_back({QStringLiteral("a pipe where the remover of a stale lock makes its own"),
                     [](const QString& lock, const ProgramHome&) {
                         writeFile(lock, staleRecord());
                         ::mkfifo(QFile::encodeName(lock + QStringLiteral(".rmlock")).constData(), 0600);
                     },
                     true});

    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.what));
        ProgramHome home;
        ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
        const QString lock = home.dataFolder() + QStringLiteral("instance.lock");
        c.make(lock, home);
        const QString named = c.rmlock ? lock + QStringLiteral(".rmlock") : lock;
        const QByteArray before = standing(named);

        // Starts made together: two that report what they show, and the application itself.
        std::vector<std::unique_ptr<QProcess>> starts;
        starts.push_back(startProbe(home, QStringLiteral("en_US.UTF-8"), c.heldToModes));
        starts.push_back(startProbe(home, QStringLiteral("en_US.UTF-8"), c.heldToModes));
        starts.push_back(startProgram(home, c.heldToModes, QProcess::SeparateChannels));
        QProcess& program = *starts.back();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(outcomeOf(*starts[size_t(i)]),
                      QStringList({dialogLine(QStringLiteral("Error"), unusableLockMessage(named)),
                                   QStringLiteral("ended 1")}));
        }
        QString log;
        EXPECT_TRUE(waitUntil(
            [&] {
                log += QString::fromLocal8Bit(program.readAllStandardError());
                return log.contains(QStringLiteral("cannot be a lock"));
            },
            kStartBoundMs));
        EXPECT_TRUE(log.contains(named)) << qPrintable(log);
        EXPECT_FALSE(log.contains(QStringLiteral("does not answer"))) << qPrintable(log);
        EXPECT_EQ(program.state(), QProcess::Running) << "its message stays until the user has read it";
        EXPECT_EQ(standing(named), before) << "left for the user to remove";
        stopAll(starts);
        ::chmod(QFile::encodeName(lock).constData(), 0600);
        NonRegularFiles::remove(lock);
    }
}

// The message about a lock that cannot be one is in the user's language, and the start that shows it still ends
// within the bound.
TEST(InstanceGuard, TheMessageAboutALockThatCannotBeOneIsInTheUsersLanguage) {
    ProgramHome home;
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    const QString lock = home.dataFolder() + QStringLiteral("instance.lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    for (const char* language : {"German", "Japanese"}) {
        SCOPED_TRACE(language);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral("translations_%1.qm").arg(QLatin1String(language)),
                                    QStringLiteral(":/translations")));
        const QString body = translator.translate("AppStrings", "misc.instanceLockUnusable");
        ASSERT_TRUE(body.contains(QStringLiteral("%1")));
        ASSERT_NE(body, unusableLockMessage(QStringLiteral("%1")));
        const std::unique_ptr<QProcess> probe =
            startProbe(home, QLatin1String(language[0] == 'G' ? "de_DE.UTF-8" : "ja_JP.UTF-8"));
        EXPECT_EQ(outcomeOf(*probe),
                  QStringList({dialogLine(translator.translate("AppStrings", "common.error"), body.arg(lock)),
                               QStringLiteral("ended 1")}));
        probe->waitForFinished(10000);
    }
}

// A link to the record of a program that has gone is a lock like any other: of starts made together, one takes
// the folder and replaces the link by its own lock, leaving the file it led to as it was; the others bring up its
// window.
TEST(InstanceGuard, ALinkToTheRecordOfAProgramThatHasGoneIsTakenOverByOneStart) {
    ProgramHome home;
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    const QString lock = home.dataFolder() + QStringLiteral("instance.lock");
    const QString record = home.dir.filePath(QStringLiteral("old.lock"));
    const QByteArray content = writeFile(record, staleRecord());
    ASSERT_TRUE(QFile::link(record, lock));

    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(startProbe(home));
    QProcess* const owner = theOneOwner(probes);
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(QFileInfo(lock).isSymLink());
    EXPECT_EQ(lockHolder(home.dataFolder()), owner->processId());
    EXPECT_EQ(contentOf(record), content) << "the file the link led to is not written";
    release(*owner);
    stopAll(probes);
}

// A data folder that cannot be written holds no lock: the lock is made in the user's own folder under a name that
// stands for the data folder, so that of starts made together one runs and the others bring up its window, with a
// runtime folder and without one. Nothing is made in the data folder.
TEST(InstanceGuard, AReadOnlyDataFolderIsKeptToOneProgramByALockInTheUsersOwnFolder) {
    for (const bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "with a runtime folder" : "without a runtime folder");
        ProgramHome home(runtime ? QStringLiteral("run") : QString());
        ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
        ASSERT_EQ(::chmod(QFile::encodeName(home.dataFolder()).constData(), 0555), 0);
        const QString fallback = InstanceGuard::fallbackLockPath(home.dataFolder());
        EXPECT_EQ(QFileInfo(fallback).absolutePath(),
                  runtime ? QFileInfo(home.runtime).canonicalFilePath() : InstanceGuard::shortNameFolder());

        std::vector<std::unique_ptr<QProcess>> probes;
        for (int i = 0; i < 4; ++i)
            probes.push_back(startProbe(home, QStringLiteral("en_US.UTF-8"), true));
        QProcess* const owner = theOneOwner(probes);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(contentOf(fallback).split('\n').value(0).toLongLong(), owner->processId());
        EXPECT_TRUE(QDir(home.dataFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        release(*owner);
        stopAll(probes);
        EXPECT_FALSE(QFileInfo::exists(fallback)) << "gone with its program";

        // The application itself: the first runs, the second brings its window up and ends.
        const std::unique_ptr<QProcess> first = startProgram(home, true);
        // (This test's own process passes the folder's mode: it would look for the name elsewhere.)
        ASSERT_TRUE(waitUntil(
            [&] { return contentOf(fallback).split('\n').value(0).toLongLong() == first->processId(); }, 60000));
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<QProcess> second = startProgram(home, true);
        ASSERT_TRUE(second->waitForFinished(30000));
        EXPECT_LT(timer.elapsed(), kStartBoundMs);
        EXPECT_EQ(second->exitCode(), 0) << "it brought the first's window up";
        EXPECT_EQ(first->state(), QProcess::Running);
        stopProgram(*first, home);
        QFile::remove(fallback);
        ASSERT_EQ(::chmod(QFile::encodeName(home.dataFolder()).constData(), 0755), 0);
    }
}

// Twelve starts of the application made while the program that holds the folder is ending: each hears that it is
// closing and waits; once it has let go, one start takes the folder and every other brings that one's window up,
// each within the bound of its own start, instead of waiting out the closing bound and blaming a program that runs.
TEST(InstanceGuard, TwelveStartsDuringTheHoldersEndGiveOneProgramAndRaiseItsWindow) {
    constexpr int kStarts = 12;
    ProgramHome home;
    QProcess holder;
    ASSERT_TRUE(startEndingHolder(holder, home));
    const qint64 holderPid = holder.processId();

    std::vector<std::unique_ptr<QProcess>> starts;
    std::vector<QElapsedTimer> since(kStarts);
    for (int i = 0; i < kStarts; ++i) {
        since[size_t(i)].start();
        starts.push_back(startProgram(home));
    }
    // The holder's work in the folder ends a moment later, and with it the holder.
    EXPECT_TRUE(waitUntil([&] { return answerOf(home.dataFolder()) == "closing"; }, 5000));
    holder.write("go\n");
    holder.waitForBytesWritten(1000);

    QProcess* owner = nullptr;
    std::vector<qint64> took(kStarts, -1);
    ASSERT_TRUE(waitUntil(
        [&] {
            const qint64 holding = lockHolder(home.dataFolder());
            int settled = 0;
            for (int i = 0; i < kStarts; ++i) {
                QProcess& start = *starts[size_t(i)];
                if (took[size_t(i)] < 0 && (start.state() == QProcess::NotRunning || holding == start.processId()))
                    took[size_t(i)] = since[size_t(i)].elapsed();
                settled += took[size_t(i)] >= 0;
            }
            return settled == kStarts;
        },
        kStartBoundMs + 30000));
    EXPECT_TRUE(holder.state() == QProcess::NotRunning || holder.waitForFinished(10000));
    const qint64 holding = lockHolder(home.dataFolder());
    EXPECT_NE(holding, holderPid);
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE(i);
        QProcess& start = *starts[size_t(i)];
        EXPECT_LT(took[size_t(i)], kStartBoundMs);
        if (start.state() != QProcess::NotRunning) {
            EXPECT_EQ(owner, nullptr) << "a second program runs";
            EXPECT_EQ(holding, start.processId());
            owner = &start;
        } else {
            EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start.exitCode(), 0) << "it brought the new program's window up";
        }
    }
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(waitUntil([&] { return started(home); }, 60000));
    stopProgram(*owner, home);
    stopAll(starts);
}
