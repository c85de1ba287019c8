// Files the catalogue is given that it cannot name or open: each is reported with why, and the log names every one.
#include "AssetDatabaseService.h"
#include "FolderWalk.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file under a name given as bytes, which need not be UTF-8 text.
bool writeRaw(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Folders nested until the path is longer than the system takes, made one level at a time; a small PNG at the
// bottom. Its path in bytes.
QByteArray deepFile(const QString& top) {
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    QByteArray path = QFile::encodeName(top);
    const QByteArray level(200, 'd');
    while (fd >= 0 && path.size() < FolderWalk::kMaxPathBytes + 100) {
        ::mkdirat(fd, level.constData(), 0755);
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += '/' + level;
    }
    QByteArray png;
    {
        QTemporaryDir scratch;
        const QString small = scratch.filePath("small.png");
        ImageFixtures::gradient(8, 8).save(small);
        QFile file(small);
        file.open(QIODevice::ReadOnly);
        png = file.readAll();
    }
    const int out = ::openat(fd, "deep.png", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::write(out, png.constData(), size_t(png.size()));
    ::close(out);
    ::close(fd);
    return path + "/deep.png";
}

} // namespace

TEST(FilesThatCannotBeOpened, NamesThatAreNotUtf8AndPathsTooLongAreReportedNotDropped) {
    QTemporaryDir dir;
    ImageFixtures::gradient(16, 12).save(dir.filePath("good.png"));
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    ASSERT_TRUE(writeRaw(latin1, "whatever"));
    const QByteArray deep = deepFile(dir.path());
    ASSERT_GT(deep.size(), FolderWalk::kMaxPathBytes);

    AssetDatabaseService service;
    QSignalSpy notAdded(&service, &AssetDatabaseService::filesNotAdded);
    QSignalSpy added(&service, &AssetDatabaseService::assetAdded);
    LogCapture log;
    service.addUrls({QUrl::fromLocalFile(dir.path())});
    ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles(); }, 30000));
    ASSERT_EQ(notAdded.size(), 1);
    QStringList paths = notAdded.at(0).at(0).toStringList();
    QStringList reasons = notAdded.at(0).at(1).toStringList();
    ASSERT_EQ(paths.size(), 2);
    const qsizetype latinAt = paths.indexOf(QString::fromUtf8(latin1));
    ASSERT_GE(latinAt, 0) << "shown with the byte it cannot read replaced";
    EXPECT_TRUE(paths.at(latinAt).contains(QChar::ReplacementCharacter));
    EXPECT_EQ(reasons.at(latinAt), FolderWalk::notUtf8Reason());
    EXPECT_EQ(reasons.at(1 - latinAt), FolderWalk::tooLongReason(deep.size()));
    EXPECT_TRUE(paths.at(1 - latinAt).endsWith("/deep.png"));
    ASSERT_EQ(added.size(), 1) << "the file it can name is added";
    EXPECT_EQ(added.at(0).at(0).value<AssetData>().path, dir.filePath("good.png"));
    EXPECT_EQ(log.messages(QtWarningMsg).filter("[AssetDB] Not added:").size(), 2) << "the log names each";

    // Dropped alone: reported the same way.
    notAdded.clear();
    service.addUrls({QUrl::fromEncoded("file://" + QByteArray(latin1).toPercentEncoding("/"))});
    ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles(); }, 30000));
    ASSERT_EQ(notAdded.size(), 1);
    EXPECT_EQ(notAdded.at(0).at(1).toStringList(), QStringList{FolderWalk::notUtf8Reason()});
    service.waitForWrites();
}

TEST(FilesThatCannotBeOpened, EachDamagedFileIsLoggedAndKeepsItsReason) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        EXPECT_TRUE(ImageFixtures::writeBytes(dir.filePath(name), bytes));
    };
    write("words.jpg", "not a picture");
    write("empty.png", "");
    write("noise.tif", QByteArray("\x13\x37\xC0\xDE\x99\x01\x02\x03", 8));
    AssetDatabaseService service;
    QSignalSpy completed(&service, &AssetDatabaseService::batchCompleted);
    LogCapture log;
    service.addUrls({QUrl::fromLocalFile(dir.path())});
    ASSERT_TRUE(completed.wait(30000));
    const QList<AssetData> failed = completed.at(0).at(2).value<QList<AssetData>>();
    ASSERT_EQ(failed.size(), 3);
    const QHash<QString, QString> expected = {
        {"words.jpg", "Not a JPEG file: starts with 0x6e 0x6f 0x74 0x20."},
        {"empty.png", "The file is empty."},
        {"noise.tif", "Not a TIFF file: starts with 0x13 0x37 0xc0 0xde."},
    };
    for (const AssetData& asset : failed)
        EXPECT_EQ(service.failureReason(asset.id), expected.value(QFileInfo(asset.path).fileName()))
            << asset.path.toStdString();
    const QStringList logged = log.messages(QtWarningMsg).filter("[AssetDB] Cannot open");
    ASSERT_EQ(logged.size(), 3);
    for (const QString& name : expected.keys())
        EXPECT_EQ(logged.filter(name).size(), 1) << name.toStdString();
    service.waitForWrites();
}
