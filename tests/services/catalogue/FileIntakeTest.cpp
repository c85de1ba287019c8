#include "FileIntake.h"
#include "FolderWalk.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

const QStringList kExtensions = {"png", "jpg"};

// A tree of `count` photographs in folders of 300, hard links of one small picture; their paths in the walk's order.
QStringList makeTree(const QTemporaryDir& dir, int count) {
    const QString original = dir.filePath("original.png");
    EXPECT_TRUE(ImageFixtures::gradient(8, 6).save(original));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString folder = dir.filePath(QString("card/roll%1").arg(i / 300 + 1));
        if (i % 300 == 0)
            QDir().mkpath(folder);
        paths.append(QString("%1/frame%2.png").arg(folder).arg(i % 300 + 1));
        EXPECT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(paths.last()).constData()), 0);
    }
    return paths;
}

} // namespace

// The files of a drop are handed on in pieces of at most a piece's size, in the walk's order, the last one marked;
// each record holds a fresh id and the file's size and time, read once.
TEST(FileIntake, ATreeIsHandedOnInPiecesInTheWalksOrder) {
    QTemporaryDir dir;
    const QStringList tree = makeTree(dir, 2 * int(FileIntake::pieceSize) + 100);
    std::vector<FileIntake::Piece> pieces;
    FileIntake::takeUrls(
        {QUrl::fromLocalFile(dir.filePath("card"))}, kExtensions, [] { return false; },
        [&pieces](FileIntake::Piece&& piece) { pieces.push_back(std::move(piece)); });
    ASSERT_GE(pieces.size(), 3u);
    QStringList paths;
    QSet<QString> ids;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].assets.size(), FileIntake::pieceSize);
        EXPECT_EQ(pieces[i].last, i + 1 == pieces.size());
        for (const AssetData& asset : pieces[i].assets) {
            paths.append(asset.path);
            ids.insert(asset.id);
            EXPECT_EQ(asset.id, QUuid(asset.id).toString(QUuid::WithoutBraces));
            EXPECT_EQ(asset.fileSize, QFileInfo(asset.path).size());
            EXPECT_EQ(asset.lastModified, QFileInfo(asset.path).lastModified().toUTC());
            EXPECT_EQ(asset.lastModified.timeSpec(), Qt::UTC);
        }
    }
    EXPECT_EQ(paths, tree);
    EXPECT_EQ(ids.size(), tree.size());
}

// Told to stop, the intake ends at the next file with a last piece; what is no regular file is not taken (and said),
// while a file that is not there is, without a size or a time (its thumbnail then fails with its batch).
TEST(FileIntake, ItStopsWhenToldAndTakesOnlyRegularFiles) {
    QTemporaryDir dir;
    makeTree(dir, 700);
    int asked = 0;
    std::vector<FileIntake::Piece> pieces;
    FileIntake::takeUrls(
        {QUrl::fromLocalFile(dir.filePath("card"))}, kExtensions, [&asked] { return ++asked > 100; },
        [&pieces](FileIntake::Piece&& piece) { pieces.push_back(std::move(piece)); });
    ASSERT_FALSE(pieces.empty());
    EXPECT_TRUE(pieces.back().last);
    qsizetype taken = 0;
    for (const FileIntake::Piece& piece : pieces)
        taken += piece.assets.size();
    EXPECT_LT(taken, 700);

    const QString pipe = NonRegularFiles::make(NonRegularFiles::Kind::Pipe, dir.filePath("pipe.png"));
    const QString gone = dir.filePath("gone.png");
    LogCapture log;
    pieces.clear();
    FileIntake::takePaths(
        {pipe, gone}, [] { return false; },
        [&pieces](FileIntake::Piece&& piece) { pieces.push_back(std::move(piece)); });
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].assets.size(), 1);
    EXPECT_EQ(pieces[0].assets.at(0).path, gone);
    EXPECT_EQ(pieces[0].assets.at(0).fileSize, -1);
    EXPECT_FALSE(pieces[0].assets.at(0).lastModified.isValid());
    ASSERT_FALSE(pipe.isEmpty());
    EXPECT_EQ(log.messages(QtWarningMsg).filter("[AssetDB] Not added:").size(), 1);
}
