// Which names stand for this machine without a name server being asked: localhost's own, and those a hosts file
// gives loopback addresses alone. The hosts files are written here; the real one is used by the proxy tests.
#include "LoopbackHosts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList texts(const QList<QHostAddress>& addresses) {
    QStringList out;
    for (const QHostAddress& address : addresses)
        out.append(address.toString());
    return out;
}

} // namespace

TEST(LoopbackHosts, LocalhostsNamesAreThisMachineInEverySpelling) {
    for (const char* name : {"localhost", "LocalHost", "localhost.", "signing.localhost", "a.b.localhost."})
        EXPECT_TRUE(LoopbackHosts::isLocalhostName(QLatin1String(name))) << name;
    for (const char* name : {"localhost.example.invalid", "mylocalhost", "localhost..", "", "127.0.0.1"})
        EXPECT_FALSE(LoopbackHosts::isLocalhostName(QLatin1String(name))) << name;
}

TEST(LoopbackHosts, AHostsFileNameIsLoopbackOnlyWhenEveryAddressItGivesIs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString hosts = folder.filePath(QStringLiteral("hosts"));
    QFile file(hosts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# a comment naming commented 127.0.0.1\n"
               "127.0.0.1\tlocalhost\n"
               "127.0.1.1   workstation.example.invalid workstation   # the machine's own name\n"
               "::1 ip6-localhost ip6-loopback\n"
               "10.0.0.5 fileserver\n"
               "127.0.0.1 mixed\n"
               "192.168.1.9 mixed\n"
               "127.0.0.2 twice\n"
               "::1 twice\n"
               "::ffff:127.0.0.1 mapped\n"
               "not-an-address garbage\n"
               "127.0.0.1\n");
    file.close();
    const struct {
        const char* name;
        QStringList addresses; // empty: not this machine's by the file
    } cases[] = {
        {"workstation", {"127.0.1.1"}},
        {"WORKSTATION.example.invalid.", {"127.0.1.1"}},
        {"ip6-loopback", {"::1"}},
        {"twice", {"127.0.0.2", "::1"}},
        {"mapped", {"::ffff:127.0.0.1"}},
        {"fileserver", {}},
        {"mixed", {}},
        {"garbage", {}},
        {"commented", {}},
        {"absent", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(LoopbackHosts::hostsFileLoopback(QLatin1String(c.name), hosts)), c.addresses) << c.name;

    // A file that is not there, a pipe (which a read would wait on), a folder, or one too large, names nothing.
    EXPECT_TRUE(LoopbackHosts::hostsFileLoopback(QStringLiteral("workstation"), hosts + "-gone").isEmpty());
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(LoopbackHosts::hostsFileLoopback(QStringLiteral("workstation"), pipe).isEmpty());
    EXPECT_TRUE(LoopbackHosts::hostsFileLoopback(QStringLiteral("workstation"), folder.path()).isEmpty());
    QFile large(folder.filePath(QStringLiteral("large")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write("127.0.1.1 workstation\n");
    large.write(QByteArray(LoopbackHosts::maxHostsFileSize, '#'));
    large.close();
    EXPECT_TRUE(LoopbackHosts::hostsFileLoopback(QStringLiteral("workstation"), large.fileName()).isEmpty());
}
