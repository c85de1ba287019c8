#include "reading/ReadFailureCause.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What a file no reader took is said to be, by what the file system and its first bytes say.
TEST(ReadFailureCauseTest, TheFileSystemAndTheFirstBytesSayWhy) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const struct {
        QString name;
        QByteArray bytes;
        QString cause;
    } cases[] = {
        {"words.jpg", "not a picture", "Not a JPEG file: starts with 0x6e 0x6f 0x74 0x20."},
        {"empty.png", "", "The file is empty."},
        {"noise.tif", QByteArray("\x13\x37\xC0\xDE\x99", 5), "Not a TIFF file: starts with 0x13 0x37 0xc0 0xde."},
        {"cut.jpg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
         "Its JPEG data cannot be read; it may be damaged or cut short."},
        {"short.png", QByteArray("\x89PNG\r\n\x1A\n\0\0", 10),
         "Its PNG data cannot be read; it may be damaged or cut short."},
        {"a.gif", "GIF89a", "Its GIF data cannot be read; it may be damaged or cut short."},
        {"jpeg-named.png", QByteArray("\xFF\xD8\xFF\xE0", 4), "Not a PNG file: starts with 0xff 0xd8 0xff 0xe0."},
        {"photo.heic", "xyz", "Its image data cannot be read; it may be damaged or cut short."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFailureCause::of(write(c.name, c.bytes)), c.cause) << c.name.toStdString();
    EXPECT_EQ(ReadFailureCause::of(dir.filePath("gone.jpg")), QStringLiteral("The file does not exist."));
    ASSERT_TRUE(QFile::link(dir.filePath("gone.jpg"), dir.filePath("dangling.jpg")));
    EXPECT_EQ(ReadFailureCause::of(dir.filePath("dangling.jpg")),
              QStringLiteral("It is a link to a file that does not exist."));
    // A folder named like a picture cannot be read as one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    EXPECT_TRUE(ReadFailureCause::of(dir.filePath("folder.jpg")).startsWith("The file cannot be"))
        << ReadFailureCause::of(dir.filePath("folder.jpg")).toStdString();
}
