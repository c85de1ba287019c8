// The content-credential badge of the original half: shown for a file that carries a manifest, decided on a pool
// thread so that reading the file never holds up the window, and only for the image still shown.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "KXImageView.h"
#include "PreviewPipeline.h"
#include "SigningFixtures.h"
#include "SplitViewCredentialCheck.h"
#include "SplitViewImageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <sys/stat.h>

#include <cstdlib>

#include <memory>
#include <thread>

namespace {

using namespace SplitViewTestSupport;

bool badgeShown(const SplitViewImageView* half) {
    return !half->c2paBadge->backingWidget->isHidden();
}

// Holds the one thread of a pool until released.
class Blocker : public QRunnable {
public:
    explicit Blocker(QSemaphore& gate)
        : gate(gate) {}
    void run() override { gate.acquire(); }

private:
    QSemaphore& gate;
};

class SplitViewCredentials : public SplitViewTest {
protected:
    void SetUp() override {
        plain = dir.filePath(QStringLiteral("plain.jpg"));
        signedFile = dir.filePath(QStringLiteral("signed.jpg"));
        ASSERT_TRUE(SigningFixtures::writePicture(plain, QStringLiteral("JPEG")));
        const QString failure = SigningFixtures::sign(plain, signedFile);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    void settleChecks() {
        view.previewPipeline()->credentialPool()->waitForDone();
        QCoreApplication::processEvents();
    }

    QString plain;
    QString signedFile;
};

TEST_F(SplitViewCredentials, TheOriginalsBadgeShowsWhetherTheFileCarriesAManifest) {
    ASSERT_TRUE(showImage(signedFile));
    ASSERT_TRUE(waitFor([this] { return badgeShown(view.originalView); }));
    ASSERT_TRUE(showImage(plain));
    settleChecks();
    EXPECT_FALSE(badgeShown(view.originalView));
    // The proof's badge speaks of exports, not of the file.
    EXPECT_FALSE(badgeShown(view.previewView));
}

TEST_F(SplitViewCredentials, TheCheckRunsBesideTheWindowAndOnlyTheImageShownTakesItsAnswer) {
    QSemaphore gate;
    view.previewPipeline()->credentialPool()->start(new Blocker(gate));
    ASSERT_TRUE(showImage(signedFile));
    // Both halves are up while the file has not even been opened for its manifest.
    EXPECT_FALSE(badgeShown(view.originalView));
    gate.release();
    ASSERT_TRUE(waitFor([this] { return badgeShown(view.originalView); }));

    // An answer about the image before is not this image's.
    view.previewPipeline()->credentialPool()->start(new Blocker(gate));
    ASSERT_TRUE(showImage(plain));
    QMetaObject::invokeMethod(view.previewPipeline(), "onCredentialCheckFinished", Q_ARG(QString, signedFile),
                              Q_ARG(qint64, 1), Q_ARG(bool, true));
    EXPECT_FALSE(badgeShown(view.originalView));
    gate.release();
    settleChecks();
    EXPECT_FALSE(badgeShown(view.originalView));
}

// Closing the window while a check has not ended (its file on a file system that no longer answers) holds the
// window's end only for a bounded time: the registry takes the check over, and waits for it at the program's end.
TEST_F(SplitViewCredentials, AHangingCheckHoldsTheViewsEndOnlyForABoundedTime) {
    QSemaphore gate;
    auto pipeline = std::make_unique<PreviewPipeline>();
    const QPointer<QThreadPool> pool = pipeline->credentialPool();
    pool->start(new Blocker(gate));
    std::thread opener([&gate] {
        QThread::msleep(Global::ownerWaitMs + 3000);
        gate.release();
    });
    QElapsedTimer timer;
    timer.start();
    pipeline.reset();
    EXPECT_LT(timer.elapsed(), Global::ownerWaitMs + 1500);
    EXPECT_FALSE(pool.isNull());
    opener.join();
    if (pool)
        pool->waitForDone();
}

TEST_F(SplitViewCredentials, APipeADirectoryOrAMissingFileAnswersNoWithoutBeingRead) {
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {pipe, folder, dir.filePath(QStringLiteral("absent.jpg")), signedFile}) {
        SCOPED_TRACE(path.toStdString());
        SplitViewCredentialCheck check(path, 7);
        check.setAutoDelete(false);
        QThread* ranOn = nullptr;
        bool found = false;
        QObject::connect(
            &check, &SplitViewCredentialCheck::finished, &check,
            [&](const QString& answered, qint64 number, bool hasManifest) {
                EXPECT_EQ(answered, path);
                EXPECT_EQ(number, 7);
                found = hasManifest;
                ranOn = QThread::currentThread();
            },
            Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        // Opening the pipe would wait for a writer that never comes.
        QThreadPool pool;
        pool.start(&check);
        ASSERT_TRUE(pool.waitForDone(5000));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_NE(ranOn, QThread::currentThread());
        EXPECT_EQ(found, path == signedFile);
    }
}

// Whether a file carries a manifest is read from the file alone: asking it of every photograph shown (the first of a
// drop among them) must not load the TLS library and the system's certificate store, which only signing needs and
// which then stay in memory for the rest of the run. Asked in a process of its own, where nothing else loaded them.
TEST_F(SplitViewCredentials, TheCheckLoadsNoTlsLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto tlsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/plugins/tls/");
    };
    const auto answers = [&] {
        if (tlsLoaded())
            std::_Exit(3);
        for (const QString& path : {plain, signedFile}) {
            SplitViewCredentialCheck check(path, 1);
            check.setAutoDelete(false);
            bool found = false;
            QObject::connect(
                &check, &SplitViewCredentialCheck::finished, &check,
                [&](const QString&, qint64, bool hasManifest) { found = hasManifest; }, Qt::DirectConnection);
            check.run();
            if (found != (path == signedFile))
                std::_Exit(2);
        }
        std::_Exit(tlsLoaded() ? 1 : 0);
    };
    EXPECT_EXIT(answers(), ::testing::ExitedWithCode(0), "");
}

} // namespace
