// The engine's writers on a disk that fails while they write: a profile saved to a file, a profile whose tag is
// rewritten in place, a profile rewritten as version 4.3 when it is opened, an image written as PSD. Each reports
// the failure (where it reports anything) and leaves the file that stood there byte for byte; with room again,
// the same write succeeds. Two disks: a real full file system (a tmpfs; root only) and a device that fails
// mid-write (a file-size limit), the end of a small file being what Qt's buffered writes lose.
#include "FailingDisks.h"
#include "ICC_ProfileBuffer.h"
#include "IccTestSupport.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kSystemProfile = QStringLiteral("/usr/share/color/icc/sRGB.icc");

struct Writer {
    const char* name;
    QByteArray old;                                 // what stands at the target before
    std::function<bool(const QString&)> write;      // writes the target; whether it reported success
    std::function<bool(const QByteArray&)> isWhole; // whether the bytes are the whole new file
};

std::vector<Writer> writers() {
    const QByteArray profile = IccTestSupport::readFile(kSystemProfile);
    std::vector<Writer> all;
    all.push_back({"profile saved", QByteArray(4000, 'o'),
                   [](const QString& target) {
                       std::unique_ptr<tCM_ColorProfileIF> p(tCM_ColorProfileIF::createProfile(kSystemProfile, false));
                       return p && p->save(target);
                   },
                   [profile](const QByteArray& bytes) { return bytes == profile; }});
    all.push_back({"tag rewritten in place", profile,
                   [](const QString& target) {
                       QByteArray path = QFile::encodeName(target);
                       unsigned length = 12;
                       int error = 0;
                       return ICC_PB_setProfileTag(path.data(), 0x4B583034 /* KX04 */, &length,
                                                   (void*)"text\0\0\0\0Phone", &error);
                   },
                   [profile](const QByteArray& bytes) { return bytes.size() > profile.size(); }});
    // Opening a profile for a rewrite as version 4.3 reports nothing: the file must simply stay whole.
    all.push_back({"rewritten as version 4.3", profile,
                   [](const QString& target) {
                       std::unique_ptr<tCM_ColorProfileIF> p(tCM_ColorProfileIF::createProfile(target, true));
                       return p && IccTestSupport::readFile(target).at(8) == 0x04;
                   },
                   [](const QByteArray& bytes) { return bytes.size() > 128 && bytes.at(8) == 0x04; }});
    all.push_back({"PSD", QByteArray(2000, 'o'),
                   [](const QString& target) {
                       std::unique_ptr<tCM_ColorImageIF> image(
                           tCM_ColorImageIF::createColorImage(16, 16, tCM_ColorProfileIF::cs_RGB, 8, 3, 0, false));
                       return image && image->saveAsPSD(target);
                   },
                   [](const QByteArray& bytes) { return bytes.startsWith("8BPS") && bytes.size() > 16 * 16 * 3; }});
    return all;
}

void check(const Writer& writer, const QString& folder, const std::function<void()>& failing,
           const std::function<void()>& recovered) {
    SCOPED_TRACE(writer.name);
    const QString target = folder + QStringLiteral("/target");
    ASSERT_TRUE(IccTestSupport::writeFile(target, writer.old));
    const QStringList before = folderEntries(folder);
    failing();
    const bool reported = writer.write(target);
    recovered();
    EXPECT_FALSE(reported) << "a failed write reported success";
    EXPECT_EQ(IccTestSupport::readFile(target), writer.old);
    EXPECT_EQ(folderEntries(folder), before);
    EXPECT_TRUE(writer.write(target));
    EXPECT_TRUE(writer.isWhole(IccTestSupport::readFile(target)));
}

} // namespace

TEST(EngineWritesOnAFailingDisk, AFullFileSystemKeepsTheOldFile) {
    ASSERT_TRUE(QFile::exists(kSystemProfile));
    for (const Writer& writer : writers()) {
        QTemporaryDir scratch;
        FullFileSystem disk(scratch.filePath("disk"));
        if (!disk.unavailable().isEmpty())
            GTEST_SKIP() << disk.unavailable().toStdString();
        check(
            writer, scratch.filePath("disk"), [&] { ASSERT_TRUE(disk.fill()); }, [&] { disk.empty(); });
    }
}

TEST(EngineWritesOnAFailingDisk, ADeviceFailingMidWriteKeepsTheOldFile) {
    ASSERT_TRUE(QFile::exists(kSystemProfile));
    for (const Writer& writer : writers()) {
        QTemporaryDir scratch;
        std::unique_ptr<FileSizeLimit> limit;
        check(
            writer, scratch.path(),
            [&] {
                limit = std::make_unique<FileSizeLimit>(300);
                ASSERT_TRUE(limit->set());
            },
            [&] { limit.reset(); });
    }
}
