/*
 * Checks how installation.ini is turned into signing settings, page addresses and time-stamp root
 * files, and when it is turned down. Most tests write a small file into a temporary folder, build
 * an InstallationConfig on its path and read the values back; a value that is not there comes back
 * empty. Two kinds of refusal are kept apart: a path that is not a regular file of acceptable size
 * counts as not present, while a file whose token or key others can read stays present and loses
 * its signing settings alone.
 */
#include "InstallationConfig.h"

#include "LogCapture.h"
#include "NonRegularFiles.h"
#include "ReadingBudget.h"
#include "ServicesTestSetup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

namespace {

// Writes text under the one file name the tests use and returns its path. The mode is set with
// chmod after the file is closed, because the permissions of a newly created file depend on the
// umask. The default 0600 lets a test put a token or key in the file without having it refused.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text, mode_t mode = 0600) {
    const QString path = dir.filePath(QStringLiteral("installation.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

TEST(InstallationConfig, SharedReadsTheFileInTheConfigFolderWithoutLoggingSecrets) {
    LogCapture log;
    const InstallationConfig& config = InstallationConfig::shared();
    EXPECT_EQ(&config, &InstallationConfig::shared());
    EXPECT_TRUE(InstallationConfig::filePath().endsWith(QStringLiteral("/Korvix/Vistrel/config/installation.ini")));
    EXPECT_TRUE(config.isPresent());
    // The trailing slash of the configured address is dropped: request paths begin with "/".
    EXPECT_EQ(config.signingServiceUrl(), QLatin1String(ServicesTestSetup::serviceUrl));
    EXPECT_EQ(config.timestampAuthorityUrl(), QLatin1String(ServicesTestSetup::timestampUrl));
    EXPECT_EQ(config.accountToken(), QByteArray(ServicesTestSetup::accountToken));
    EXPECT_EQ(config.hmacKey(), QByteArray(ServicesTestSetup::hmacKey));
    EXPECT_FALSE(log.all().contains(QStringLiteral("SECRET")));
}

TEST(InstallationConfig, ExampleFileOfTheRepositoryParsesAndHoldsNoSecret) {
    // A checkout may leave this file readable by other users; its signing address is still used,
    // because it holds neither token nor key.
    const InstallationConfig config(QStringLiteral(VD_SOURCE_DIR "/services/config/installation.example.ini"));
    EXPECT_TRUE(config.isPresent());
    EXPECT_TRUE(config.accountToken().isEmpty());
    EXPECT_TRUE(config.hmacKey().isEmpty());
    EXPECT_EQ(config.signingServiceUrl(), QStringLiteral("https://signing.example.invalid"));
    // A quoted value keeps its commas, ampersands and equals signs.
    EXPECT_EQ(config.pageAddress(QLatin1String(InstallationConfig::pageSupportTicket)),
              QStringLiteral("https://support.example.invalid/hc/en-us/requests/new"
                             "?pk_campaign=go.example.invalid&pk_kwd=/Vistrel-support"));
    EXPECT_TRUE(config.pageAddress(QLatin1String(InstallationConfig::pageVerification)).endsWith("/c2paverify"));
    EXPECT_TRUE(config.pageAddress(QLatin1String(InstallationConfig::pageOverview)).endsWith("/VistrelPro-Overview"));
    EXPECT_TRUE(config.timestampRootFiles().isEmpty());
}

TEST(InstallationConfig, TimeStampRootsAreOneOrMoreFilesSeparatedByCommas) {
    QTemporaryDir dir;
    struct Case {
        QByteArray value;
        QStringList files;
    };
    // An empty value gives an empty list, not a list with one empty name. The blank after a comma
    // is dropped but the one inside "two files.pem" stays, and quotes are not part of the path.
    const Case cases[] = {
        {"", {}},
        {"/etc/vistrel/tsa.pem", {"/etc/vistrel/tsa.pem"}},
        {"/a/one.pem, /b/two files.pem", {"/a/one.pem", "/b/two files.pem"}},
        {"\"/a/quoted.pem\"", {"/a/quoted.pem"}},
    };
    for (const Case& c : cases) {
        const InstallationConfig config(writeIni(dir, "[signing]\ntimestampRoots=" + c.value + "\n"));
        EXPECT_EQ(config.timestampRootFiles(), c.files) << c.value.constData();
    }
}

TEST(InstallationConfig, MissingDamagedOrPartialFilesGiveEmptyValues) {
    QTemporaryDir dir;
    const InstallationConfig missing(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_FALSE(missing.isPresent());
    EXPECT_TRUE(missing.signingServiceUrl().isEmpty());
    EXPECT_TRUE(missing.pageAddress(QStringLiteral("c2pa_main")).isEmpty());

    const InstallationConfig folder(dir.path());
    EXPECT_FALSE(folder.isPresent());

    // The length is given because the text begins with a NUL byte, at which a plain C string would
    // end. Ten bytes are written out; the eleventh is the literal's own terminating NUL.
    const InstallationConfig junk(writeIni(dir, QByteArray("\x00\xff\xfe[[[=\n=\n", 11)));
    EXPECT_TRUE(junk.accountToken().isEmpty());
    EXPECT_TRUE(junk.hmacKey().isEmpty());

    const InstallationConfig partial(writeIni(dir, "[pages]\nc2pa_main=https://a.invalid/x,y\nempty=\n"));
    // An unquoted comma stays part of a page address, whereas in timestampRoots it separates
    // files.
    EXPECT_EQ(partial.pageAddress(QStringLiteral("c2pa_main")), QStringLiteral("https://a.invalid/x,y"));
    EXPECT_TRUE(partial.pageAddress(QStringLiteral("empty")).isEmpty());
    EXPECT_TRUE(partial.signingServiceUrl().isEmpty());
}

// installation.ini is read only when it is a regular file of a sensible size: a pipe, a device, a folder or a link
// to one, and a huge file (20 GB, sparse) leave everything unconfigured at once, with a warning, and cost nothing.
TEST(InstallationConfig, OnlyARegularFileWithinItsSizeIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("installation.ini"));
    // make puts the thing to be refused at path and returns the name of a pipe to watch, or an
    // empty string for the ordinary files below.
    struct Case {
        const char* name;
        std::function<QString()> make;
    };
    std::vector<Case> cases;
    // kind is captured by value because the functions run after this loop has ended.
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds())
        cases.push_back({kind.name, [kind, path] { return NonRegularFiles::make(kind.kind, path); }});
    cases.push_back({"20 GB (sparse)", [path] {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         file.write("[signing]\nserviceUrl=https://signing.example\n");
                         // Growing the file this way writes no data, so the case needs hardly any
                         // disk space. The valid settings at the start would give a service
                         // address if the file were read after all.
                         file.resize(20LL * 1024 * 1024 * 1024);
                         return QString();
                     }});
    cases.push_back({"just over its size", [path] {
                         QFile file(path);
                         file.open(QIODevice::WriteOnly);
                         // The semicolon makes the padding a comment, so size is the sole reason
                         // to refuse the file. The text before the padding is 46 bytes long, so
                         // the file is maxFileSize + 46 bytes.
                         file.write("[signing]\nserviceUrl=https://signing.example\n;");
                         file.write(QByteArray(int(InstallationConfig::maxFileSize), ' '));
                         return QString();
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pipe = c.make();
        // Started after the file is made, so that the log holds what reading it reports.
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        {
            // Opening a pipe to read normally blocks until a writer comes. Zero releases below
            // means that the watchdog did not have to step in.
            const NonRegularFiles::PipeWatchdog watchdog({pipe}, 3000);
            // The budget is 64 MiB; the sparse file is 320 times that size.
            const ReadingBudget budget(64 * 1024 * 1024);
            const InstallationConfig config(path);
            EXPECT_FALSE(config.isPresent());
            EXPECT_TRUE(config.signingServiceUrl().isEmpty());
            EXPECT_EQ(watchdog.releases(), 0);
        }
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_TRUE(log.all().contains(QStringLiteral("is not read"))) << log.all().toStdString();
        // Clears the path, since the next case creates something of another kind under the same
        // name.
        NonRegularFiles::remove(path);
    }
    // The same file within its size is read, through the file that was judged.
    const InstallationConfig config(writeIni(dir, "[signing]\nserviceUrl=https://signing.example/\n"));
    EXPECT_TRUE(config.isPresent());
    EXPECT_EQ(config.signingServiceUrl(), QStringLiteral("https://signing.example"));
}

// A file with the account token or the key that other users can read is refused as ssh refuses such a private key:
// its signing settings are not used, and the message names the file and the fix. Without a secret in it, or
// readable by its owner alone, it is read.
TEST(InstallationConfig, SecretsOthersCanReadAreRefusedWithTheFix) {
    QTemporaryDir dir;
    const QByteArray signing =
        "[signing]\nserviceUrl=https://signing.example/\ntimestampAuthorityUrl=http://tsa.example/\n";
    const QByteArray pages = "[pages]\nc2pa_main=https://pages.example/\n";
    struct Case {
        const char* what;
        QByteArray text;
        mode_t mode;
        bool refused;
    };
    // The refused rows combine a token or key with a read bit for group or others: 0640 & 0044 is
    // 0040, and 0604 & 0044 is 0004. For 0620 the result is 0, so that file is accepted, and 0644
    // is accepted where there is nothing to protect.
    const Case cases[] = {
        {"token, 0644", signing + "accountToken=SECRET-token\n" + pages, 0644, true},
        {"key, 0640", signing + "hmacKey=SECRET-key\n" + pages, 0640, true},
        {"token, 0604", signing + "accountToken=SECRET-token\n" + pages, 0604, true},
        {"token, 0600", signing + "accountToken=SECRET-token\n" + pages, 0600, false},
        {"token, 0400", signing + "accountToken=SECRET-token\n" + pages, 0400, false},
        {"token, 0620 (others may write, not read)", signing + "accountToken=SECRET-token\n" + pages, 0620, false},
        {"no secret, 0644", signing + pages, 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const QString path = writeIni(dir, c.text, c.mode);
        const InstallationConfig config(path);
        EXPECT_TRUE(config.isPresent());
        // Page addresses survive a refusal, and they keep the trailing slash that the service
        // address loses.
        EXPECT_EQ(config.pageAddress(QStringLiteral("c2pa_main")), QStringLiteral("https://pages.example/"));
        if (c.refused) {
            // The two addresses are not confidential themselves, but they go with the token and
            // key, so signing is left wholly unconfigured.
            EXPECT_TRUE(config.signingServiceUrl().isEmpty());
            EXPECT_TRUE(config.timestampAuthorityUrl().isEmpty());
            EXPECT_TRUE(config.accountToken().isEmpty());
            EXPECT_TRUE(config.hmacKey().isEmpty());
            EXPECT_TRUE(config.signingRefusal().contains(path)) << config.signingRefusal().toStdString();
            EXPECT_TRUE(config.signingRefusal().contains(QStringLiteral("can be read by other users")));
            // The message ends in a command that can be pasted as it is; the quotes keep a path
            // with blanks in one piece.
            EXPECT_TRUE(config.signingRefusal().endsWith(QStringLiteral("chmod 600 \"") + path + QLatin1Char('"')));
            EXPECT_TRUE(log.all().contains(config.signingRefusal()));
        } else {
            EXPECT_TRUE(config.signingRefusal().isEmpty()) << config.signingRefusal().toStdString();
            EXPECT_EQ(config.signingServiceUrl(), QStringLiteral("https://signing.example"));
        }
        // Holds for accepted files too: reading a token must not put it in the log.
        EXPECT_FALSE(log.all().contains(QStringLiteral("SECRET")));
    }
}
