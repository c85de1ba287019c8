// The time-stamp roots an installation names are read once, only from regular files, and within one bound for all
// of them: a pipe does not hold the signing (nor a preview's credential check), /dev/zero is not read without end,
// a file larger than the bound is passed over, and the system's roots are still there. Each file passed over is
// named in a warning.
#include "C2paService.h"
#include "InstallationConfig.h"
#include "LogCapture.h"
#include "NonRegularFiles.h"
#include "ReadingBudget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TimeStampRoots, OnlyRegularFilesWithinOneBoundAreReadOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = "-----BEGIN CERTIFICATE-----\nMIIBroot\n-----END CERTIFICATE-----\n";
    const QString good = dir.filePath(QStringLiteral("good.pem"));
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(root);
    }
    QStringList names{good};
    QStringList pipes;
    int n = 0;
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds()) {
        const QString path = dir.filePath(QStringLiteral("roots%1.pem").arg(n++));
        pipes << NonRegularFiles::make(kind.kind, path);
        names << path;
    }
    const QString huge = dir.filePath(QStringLiteral("huge.pem"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(root);
        file.resize(2LL * 1024 * 1024 * 1024);
    }
    names << huge;
    pipes.removeAll(QString());
    const QString ini = dir.filePath(QStringLiteral("installation.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[signing]\ntimestampRoots=" + names.join(QLatin1Char(',')).toUtf8() + "\n");
    }
    const InstallationConfig installation(ini);
    ASSERT_EQ(installation.timestampRootFiles(), names);

    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    QByteArray anchors;
    {
        const NonRegularFiles::PipeWatchdog watchdog(pipes, 3000);
        const ReadingBudget budget(256 * 1024 * 1024);
        anchors = C2paService::configurationFor(installation, QString()).timestampTrustAnchors;
        EXPECT_EQ(watchdog.releases(), 0);
    }
    // Nothing read without end: the pipes are let go by the watchdog only if a read held on them, and a bound far
    // above a busy sanitizer build's reading of the system's roots (up to a few seconds) catches /dev/zero read on.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_TRUE(anchors.startsWith(root)) << anchors.left(80).constData();
    QByteArray system;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates())
        system += certificate.toPem();
    EXPECT_EQ(anchors.size(), root.size() + 1 + system.size());
    EXPECT_EQ(log.messages(QtWarningMsg).size(), names.size() - 1) << log.all().toStdString();

    // Read once: a second configuration does not read the files again.
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("changed");
    }
    LogCapture again;
    EXPECT_EQ(C2paService::configurationFor(installation, QString()).timestampTrustAnchors, anchors);
    EXPECT_TRUE(again.messages(QtWarningMsg).isEmpty());
    for (const QString& name : names)
        NonRegularFiles::remove(name);
}
