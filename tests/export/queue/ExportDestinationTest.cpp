#include "ExportDestination.h"
#include "ExportTestSupport.h"
#include "MiscServices.h"
#include "writing/StagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

// Whether the two folders lie on different file systems, so that a move between them is a copy.
bool onDifferentFileSystems(const QString& a, const QString& b) {
    struct stat first {
    }, second{};
    return stat(QFile::encodeName(a).constData(), &first) == 0 &&
           stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev != second.st_dev;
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

// A base name too long for the file system gives way, at a character boundary, to the time stamp, the extension and
// the number a taken name may get: every name of the export fits in 255 bytes and can be made; a name that fits
// stays whole.
TEST(ExportDestinationTest, ALongBaseNameIsShortenedAtACharacterBoundaryToFitTheFileSystem) {
    const QDateTime utc(QDate(2026, 3, 1), QTime(14, 5, 9), QTimeZone::utc());
    const QString stamp = "_2026-03-01T14-05-09Z";
    const QString accented = QString("e") + QChar(0x0301); // a letter and its accent: one character, two code points
    const struct {
        const char* what;
        QString base;
        QString format;
        qsizetype keptBytes; // of the base name, in UTF-8
    } cases[] = {
        {"fits", QString(224, 'a'), "TIFF", 224},
        {"ASCII, 250 bytes", QString(250, 'a'), "TIFF", 224},
        {"ASCII, 250 bytes, PNG", QString(250, 'a'), "PNG", 225},
        {"two-byte letters", QString(125, QChar(0x00E9)), "JPEG", 224},
        {"three-byte letters", QString(84, QChar(0x65E5)), "TIFF", 222},
        {"four-byte letters (two UTF-16 units)", QString::fromUcs4(std::u32string(62, U'\U0001F4F7').c_str()), "TIFF",
         224},
        {"letters with accents", accented.repeated(80), "TIFF", 222},
        {"ASCII after a long accented run", accented.repeated(74) + "xyz", "TIFF", 224},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = ExportDestination::fileName("/photos/" + c.base + ".CR2", utc, c.format);
        const QString suffix = stamp + "." + c.format.toLower();
        ASSERT_TRUE(name.endsWith(suffix)) << name.toStdString();
        const QString kept = name.chopped(suffix.size());
        EXPECT_TRUE(c.base.startsWith(kept));
        EXPECT_EQ(kept.toUtf8().size(), c.keptBytes);
        // Cut between characters: never inside a UTF-16 pair, never between a letter and its accent.
        EXPECT_FALSE(kept.endsWith("e") && c.base.mid(kept.size(), 1) == QChar(0x0301));
        EXPECT_EQ(QString::fromUtf8(kept.toUtf8()), kept);
        const QString highest = ExportDestination::numberedName(name, ExportDestination::kMaxNumber);
        EXPECT_LE(highest.toUtf8().size(), 255);
        for (const QString& made : {name, highest})
            EXPECT_TRUE(writeFile(folder.filePath(made), "x")) << made.toUtf8().size();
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
    if (!memory.isValid() || !onDifferentFileSystems(folder.path(), memory.path())) {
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

// The hidden name a copy from another file system takes on its way in fits beside a name of the longest length.
TEST(ExportDestinationTest, AFileOfTheLongestNameArrivesFromAnotherFileSystem) {
    QTemporaryDir folder;
    QTemporaryDir memory(QStringLiteral("/dev/shm/vd-export-XXXXXX"));
    if (!memory.isValid() || !onDifferentFileSystems(folder.path(), memory.path())) {
        GTEST_SKIP() << "no second file system at hand";
    }
    const QString name =
        ExportDestination::fileName("/photos/" + QString(250, 'l') + ".tif", QDateTime::currentDateTimeUtc(), "TIFF");
    ASSERT_TRUE(writeFile(memory.filePath("export"), "exported"));
    const QString placed = ExportDestination::place(memory.filePath("export"), folder.path(), name);
    EXPECT_EQ(placed, folder.filePath(name));
    EXPECT_EQ(readFile(placed), "exported");
    EXPECT_EQ(filesIn(folder.path()), QStringList{name});
}

TEST(ExportDestinationTest, AMissingFolderOrFileFailsAndKeepsTheFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(writeFile(scratch.filePath("f"), "x"));
    EXPECT_TRUE(ExportDestination::place(scratch.filePath("f"), scratch.filePath("gone"), "x.png").isEmpty());
    EXPECT_TRUE(QFile::exists(scratch.filePath("f")));
    EXPECT_TRUE(ExportDestination::place(scratch.filePath("missing"), scratch.path(), "x.png").isEmpty());
}

TEST(ExportDestinationTest, AClaimHoldsTheFirstFreeNameUntilItsFileIsPutThere) {
    QTemporaryDir scratch, folder;
    const QString name = "IMG_0042_2026-03-01T14-05-09Z.jpeg";
    ASSERT_TRUE(writeFile(folder.filePath(name), "the user's file"));
    ExportDestination::Claim claim = ExportDestination::claim(folder.path(), name);
    ASSERT_TRUE(claim.isValid());
    EXPECT_EQ(claim.fileName(), "IMG_0042_2026-03-01T14-05-09Z-2.jpeg");
    EXPECT_EQ(readFile(claim.path()), QByteArray()) << "held by an empty file";

    // Another export of the same name, arriving meanwhile, goes past the claimed name.
    ASSERT_TRUE(writeFile(scratch.filePath("other"), "another export"));
    EXPECT_EQ(ExportDestination::place(scratch.filePath("other"), folder.path(), name),
              folder.filePath("IMG_0042_2026-03-01T14-05-09Z-3.jpeg"));
    EXPECT_EQ(ExportDestination::claim(folder.path(), name).fileName(), "IMG_0042_2026-03-01T14-05-09Z-4.jpeg");

    ASSERT_TRUE(writeFile(scratch.filePath("signed"), "the signed export"));
    EXPECT_EQ(claim.commit(scratch.filePath("signed")), folder.filePath("IMG_0042_2026-03-01T14-05-09Z-2.jpeg"));
    EXPECT_EQ(readFile(folder.filePath("IMG_0042_2026-03-01T14-05-09Z-2.jpeg")), "the signed export");
    EXPECT_EQ(readFile(folder.filePath(name)), "the user's file");
    EXPECT_FALSE(QFile::exists(scratch.filePath("signed")));
    EXPECT_FALSE(claim.isValid());
    EXPECT_EQ(filesIn(folder.path()).size(), 3) << "the fourth name was given back when its claim went";
}

TEST(ExportDestinationTest, AClaimThatIsNotCommittedOrWhoseFileWasReplacedLeavesWhatStandsThere) {
    QTemporaryDir scratch, folder;
    {
        const ExportDestination::Claim dropped = ExportDestination::claim(folder.path(), "x.tiff");
        ASSERT_TRUE(QFile::exists(folder.filePath("x.tiff")));
    }
    EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << "a claim given back leaves nothing";

    // Something else wrote the claimed name meanwhile: it is neither replaced on commit nor removed afterwards.
    ExportDestination::Claim claim = ExportDestination::claim(folder.path(), "x.tiff");
    ASSERT_TRUE(claim.isValid());
    ASSERT_TRUE(QFile::remove(claim.path()));
    ASSERT_TRUE(writeFile(folder.filePath("x.tiff"), "written over the claim"));
    ASSERT_TRUE(writeFile(scratch.filePath("signed"), "the signed export"));
    EXPECT_TRUE(claim.commit(scratch.filePath("signed")).isEmpty());
    EXPECT_EQ(readFile(folder.filePath("x.tiff")), "written over the claim");
    EXPECT_TRUE(QFile::exists(scratch.filePath("signed")));

    EXPECT_FALSE(ExportDestination::claim(folder.filePath("missing"), "x.tiff").isValid());
}

TEST(ExportDestinationTest, AClaimTakesAFileFromAnotherFileSystemWhole) {
    QTemporaryDir folder;
    QTemporaryDir memory(QStringLiteral("/dev/shm/vd-export-XXXXXX"));
    if (!memory.isValid() || !onDifferentFileSystems(folder.path(), memory.path())) {
        GTEST_SKIP() << "no second file system at hand";
    }
    const QByteArray bytes(300000, 's');
    ASSERT_TRUE(writeFile(memory.filePath("signed"), bytes));
    ExportDestination::Claim claim = ExportDestination::claim(folder.path(), "x.png");
    EXPECT_EQ(claim.commit(memory.filePath("signed")), folder.filePath("x.png"));
    EXPECT_EQ(readFile(folder.filePath("x.png")), bytes);
    EXPECT_EQ(filesIn(folder.path()), QStringList({"x.png"}));
}

namespace {

// Runs the probe that claims the name in the folder and is killed while it holds it; the claimed path.
QString claimAndDie(const QString& folder, const QString& name) {
    QProcess probe;
    probe.start(QStringLiteral(VD_BINARY_DIR "/tests/export/queue/claimprobe/vd_claim_probe"), {folder, name});
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished();
        return QString();
    }
    EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit) << probe.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
}

QStringList claimRecords() {
    return QDir(MiscServices::vistrelLocation(VT_Export)).entryList({"*.claim"}, QDir::Files | QDir::Hidden);
}

// A record as a claim writes it before it makes its file, which a kill can leave as the last one.
void writeRecordBeforeMaking(const QString& path, qint64 recordedMs) {
    const QByteArray json = QJsonDocument(QJsonObject{{"path", path}, {"recorded", QString::number(recordedMs)}})
                                .toJson(QJsonDocument::Compact);
    ASSERT_TRUE(writeFile(MiscServices::vistrelLocation(VT_Export) + "pending.claim", json));
}

} // namespace

TEST(ExportDestinationTest, AClaimIsRecordedWhileItHoldsTheNameAndTheRecordGoesWithIt) {
    QTemporaryDir scratch, folder;
    ASSERT_TRUE(claimRecords().isEmpty());
    {
        ExportDestination::Claim given = ExportDestination::claim(folder.path(), "a.png");
        ASSERT_TRUE(given.isValid());
        EXPECT_EQ(claimRecords().size(), 1);
        ExportDestination::Claim committed = ExportDestination::claim(folder.path(), "b.png");
        EXPECT_EQ(claimRecords().size(), 2);
        ASSERT_TRUE(writeFile(scratch.filePath("signed"), "signed"));
        EXPECT_FALSE(committed.commit(scratch.filePath("signed")).isEmpty());
        EXPECT_EQ(claimRecords().size(), 1);
    }
    EXPECT_TRUE(claimRecords().isEmpty());
    EXPECT_EQ(filesIn(folder.path()), QStringList({"b.png"}));
    EXPECT_EQ(ExportDestination::removeAbandonedClaims(MiscServices::vistrelLocation(VT_Export)), 0);
    EXPECT_EQ(readFile(folder.filePath("b.png")), "signed");

    // No record, no claim: a working folder that cannot take one refuses the claim and makes no file.
    EXPECT_FALSE(ExportDestination::claim(folder.path(), "c.png", scratch.filePath("missing")).isValid());
    EXPECT_FALSE(QFile::exists(folder.filePath("c.png")));
}

// A process killed while it held a claim: at the next start its empty file goes when it is still that file, and
// whatever else came to stand under the name stays.
TEST(ExportDestinationTest, TheEmptyFileOfAKilledClaimGoesAtTheNextStartUnlessItIsNoLongerThatFile) {
    QTemporaryDir folder;
    const QString records = MiscServices::vistrelLocation(VT_Export);

    const QString untouched = claimAndDie(folder.path(), "untouched.jpeg");
    ASSERT_EQ(untouched, folder.filePath("untouched.jpeg"));
    EXPECT_EQ(readFile(untouched), QByteArray()) << "the kill left the empty file";

    const QString written = claimAndDie(folder.path(), "written.jpeg");
    ASSERT_TRUE(writeFile(written, "the user saved a picture under the name"));

    const QString replaced = claimAndDie(folder.path(), "replaced.jpeg");
    ASSERT_TRUE(QFile::remove(replaced));
    // The new file may get the freed file number; its time differs, at the file system's grain of a few ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(writeFile(replaced, QByteArray())) << "an empty file of the user's, made after the kill";

    const QString linked = claimAndDie(folder.path(), "linked.jpeg");
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(folder.filePath("kept")).constData()), 0);

    // Killed between writing the record and making the file: only a file made at that moment is the claim's.
    const QString madeThen = folder.filePath("made-then.jpeg");
    writeRecordBeforeMaking(madeThen, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(writeFile(madeThen, QByteArray()));
    const QString older = folder.filePath("older.jpeg");
    ASSERT_TRUE(writeFile(older, QByteArray()));
    const QDateTime lastYear = QDateTime::currentDateTimeUtc().addYears(-1);
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(lastYear, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::rename(records + "pending.claim", records + "pending-made.claim"));
    writeRecordBeforeMaking(older, QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(writeFile(records + "torn.claim", "{\"path\": \"" + madeThen.toUtf8()));

    EXPECT_EQ(claimRecords().size(), 7);
    EXPECT_EQ(ExportDestination::removeAbandonedClaims(records), 2);
    EXPECT_TRUE(claimRecords().isEmpty()) << "every record goes";
    EXPECT_EQ(filesIn(folder.path()),
              QStringList({"kept", "linked.jpeg", "older.jpeg", "replaced.jpeg", "written.jpeg"}));
    EXPECT_EQ(readFile(written), "the user saved a picture under the name");
}

TEST(ExportDestinationTest, ACopyIntoTheFolderFailsWhenItsSourceCannotBeRead) {
    QTemporaryDir folder, scratch;
    StagedFile missing(folder.filePath("x.png"));
    EXPECT_FALSE(missing.copyFrom(scratch.filePath("none")));
    StagedFile unreadable(folder.filePath("x.png"));
    EXPECT_FALSE(unreadable.copyFrom(scratch.path())) << "a folder opens but cannot be read";
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).isEmpty()) << "no half copy stays";

    EXPECT_FALSE(StagedFile::syncFile(scratch.filePath("none")));
    EXPECT_FALSE(StagedFile::syncFolder(scratch.filePath("none")));
    EXPECT_TRUE(StagedFile::syncFolder(scratch.path()));
}
