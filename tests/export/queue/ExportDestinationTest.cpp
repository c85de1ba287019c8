#include "ExportDestination.h"
#include "ExportTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ExportTestSupport;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ExportDestinationTest, NamesFollowThePatternWithTheUtcTimeAndOnlyTheLastSuffixDropped) {
    const QDateTime utc(QDate(2026, 3, 1), QTime(14, 5, 9), QTimeZone::utc());
    // The same instant given in another zone names the same file.
    const QDateTime berlin = utc.toTimeZone(QTimeZone("Europe/Berlin"));
    struct Case {
        QString source;
        QDateTime time;
        QString format;
        QString expected;
    };
    const Case cases[] = {
        {"/photos/IMG_0042.CR2", utc, "JPEG", "IMG_0042_2026-03-01T14-05-09Z.jpeg"},
        {"/photos/IMG_0042.CR2", berlin, "JPEG", "IMG_0042_2026-03-01T14-05-09Z.jpeg"},
        {"/photos/archive.final.tif", utc, "TIFF", "archive.final_2026-03-01T14-05-09Z.tiff"},
        {"/photos/no suffix", utc, "PNG", "no suffix_2026-03-01T14-05-09Z.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportDestination::fileName(c.source, c.time, c.format), c.expected) << c.source.toStdString();
    }
}

TEST(ExportDestinationTest, OnlyTheThreeExportFormatsPass) {
    const QPair<QString, QString> cases[] = {
        {"TIFF", "TIFF"}, {"tiff", "TIFF"},  {"Png", "PNG"}, {"JPEG", "JPEG"}, {"jpeg", "JPEG"},
        {"JPG", ""},      {"BMP", ""},       {"HEIC", ""},   {"DNG", ""},      {"", ""},
        {"../x", ""},     {"TIFF/../x", ""}, {" TIFF", ""},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(ExportDestination::checkedFormat(format), expected) << format.toStdString();
    }
}

TEST(ExportDestinationTest, ANumberGoesBeforeTheSuffix) {
    EXPECT_EQ(ExportDestination::numberedName("IMG_0042_2026-03-01T14-05-09Z.jpeg", 1),
              "IMG_0042_2026-03-01T14-05-09Z.jpeg");
    EXPECT_EQ(ExportDestination::numberedName("IMG_0042_2026-03-01T14-05-09Z.jpeg", 2),
              "IMG_0042_2026-03-01T14-05-09Z-2.jpeg");
    EXPECT_EQ(ExportDestination::numberedName("a.b_x.tiff", 12), "a.b_x-12.tiff");
}

TEST(ExportDestinationTest, AFileInTheFolderIsNeverReplaced) {
    QTemporaryDir scratch, folder;
    const QString name = "IMG_0042_2026-03-01T14-05-09Z.jpeg";
    ASSERT_TRUE(writeFile(folder.filePath(name), "the user's file"));
    ASSERT_TRUE(writeFile(folder.filePath(ExportDestination::numberedName(name, 2)), "an earlier export"));
    ASSERT_TRUE(writeFile(scratch.filePath("new"), "new export"));
    EXPECT_EQ(ExportDestination::firstFreeNumber(folder.path(), name), 3);

    const QString placed = ExportDestination::place(scratch.filePath("new"), folder.path(), name);
    EXPECT_EQ(placed, folder.filePath("IMG_0042_2026-03-01T14-05-09Z-3.jpeg"));
    EXPECT_EQ(readFile(placed), "new export");
    EXPECT_EQ(readFile(folder.filePath(name)), "the user's file");
    EXPECT_EQ(readFile(folder.filePath(ExportDestination::numberedName(name, 2))), "an earlier export");
    EXPECT_FALSE(QFile::exists(scratch.filePath("new")));
}

TEST(ExportDestinationTest, ExportsMovedAtTheSameInstantUnderOneNameAllKeepTheirFiles) {
    QTemporaryDir scratch, folder;
    constexpr int kCount = 8;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(writeFile(scratch.filePath(QString::number(i)), QByteArray::number(i)));
    }
    std::vector<QString> placed(kCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; ++i) {
        threads.emplace_back([&, i] {
            placed[size_t(i)] = ExportDestination::place(scratch.filePath(QString::number(i)), folder.path(), "x.tiff");
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    QSet<QString> distinct;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_FALSE(placed[size_t(i)].isEmpty());
        EXPECT_EQ(readFile(placed[size_t(i)]), QByteArray::number(i));
        distinct.insert(placed[size_t(i)]);
    }
    EXPECT_EQ(distinct.size(), kCount);
    EXPECT_EQ(filesIn(folder.path()).size(), kCount);
}

TEST(ExportDestinationTest, AFileOnAnotherFileSystemArrivesWholeAndAloneUnderItsName) {
    QTemporaryDir folder;
    QTemporaryDir memory(QStringLiteral("/dev/shm/vd-export-XXXXXX"));
    struct stat a {
    }, b{};
    if (!memory.isValid() || stat(QFile::encodeName(folder.path()).constData(), &a) != 0 ||
        stat(QFile::encodeName(memory.path()).constData(), &b) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system at hand";
    }
    const QByteArray bytes(300000, 'v');
    ASSERT_TRUE(writeFile(memory.filePath("export"), bytes));
    ASSERT_TRUE(writeFile(folder.filePath("x.tiff"), "taken"));
    const QString placed = ExportDestination::place(memory.filePath("export"), folder.path(), "x.tiff");
    EXPECT_EQ(placed, folder.filePath("x-2.tiff"));
    EXPECT_EQ(readFile(placed), bytes);
    EXPECT_EQ(readFile(folder.filePath("x.tiff")), "taken");
    EXPECT_EQ(filesIn(folder.path()), QStringList({"x-2.tiff", "x.tiff"}));
}

TEST(ExportDestinationTest, AMissingFolderOrFileFailsAndKeepsTheFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(writeFile(scratch.filePath("f"), "x"));
    EXPECT_TRUE(ExportDestination::place(scratch.filePath("f"), scratch.filePath("gone"), "x.png").isEmpty());
    EXPECT_TRUE(QFile::exists(scratch.filePath("f")));
    EXPECT_TRUE(ExportDestination::place(scratch.filePath("missing"), scratch.path(), "x.png").isEmpty());
}
