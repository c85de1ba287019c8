/*
 * Exercises the static helpers of MiscServices one group at a time: data folders, file names,
 * folder digests, profile resources, browser links, icons, button effects, font sizes, the image
 * browser and atomic file writes. Most tests run a table of inputs and expected results through
 * one helper and stream the input into the failure message, so a failing row names itself. The
 * folder tests share one real directory tree under the process's data home, so what one of them
 * creates or removes is visible to the next. The hash and file writing tests use a temporary
 * directory of their own.
 */
#include "MiscServices.h"

#include "LogCapture.h"
#include "ServicesTestSetup.h"
#include "UrlCatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Computes the expected root independently of MiscServices: the last component of Qt's
// per-application folder is dropped and the fixed tail added. QDir::cdUp moves only if the parent
// exists, so the parent must be on disk by the time this is called.
QString dataRoot() {
    QDir parent(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    parent.cdUp();
    return parent.absolutePath() + QStringLiteral("/Korvix/Vistrel/");
}

} // namespace

// The locations are plain integers cast to VT_Location, so the table pins the numeric value of
// each enumerator as well as its folder. Reordering the enum would send callers to another folder
// and fail here.
TEST(MiscServicesLocation, EveryKnownFolderIsCreatedUnderTheDataRoot) {
    const struct {
        int location;
        const char* folder;
    } cases[] = {{0, "librawcache/"},    {1, "cache/image_thumbnails/"}, {2, "cache/"},       {3, "cache/images/"},
                 {4, "cache/profiles/"}, {5, "cache/export/"},           {6, "collections/"}, {7, "config/"}};
    for (const auto& c : cases) {
        // The path is requested before dataRoot() is called and before the directory check,
        // because asking for a location is what has to create its folder.
        const QString path = MiscServices::vistrelLocation(VT_Location(c.location));
        EXPECT_EQ(path, dataRoot() + QLatin1String(c.folder)) << c.location;
        EXPECT_TRUE(QFileInfo(path).isDir()) << c.location;
    }
    // The test environment gives the process a private XDG data home; the tree must be inside it.
    EXPECT_TRUE(MiscServices::vistrelLocation(VT_Config).startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    EXPECT_TRUE(MiscServices::vistrelLocation(VT_Config).endsWith(QStringLiteral("/Korvix/Vistrel/config/")));
}

// The config folder holds the installation's secrets, the settings and the catalogue: no other user may list or read
// it, whatever the umask, and a folder an older run left open to them is closed.
TEST(MiscServicesLocation, TheConfigFolderIsTheOwnersAlone) {
    const QString config = dataRoot() + QStringLiteral("config");
    // Removing the folder first makes the next call create it, so the first half checks the mode
    // at creation and not one left by an earlier test.
    ASSERT_TRUE(QDir(config).removeRecursively());
    // A umask of 022 turns an ordinary 0777 directory into 0755. The 0700 expected below can
    // therefore not come from the umask; it has to be set on purpose.
    const mode_t umaskBefore = ::umask(022);
    EXPECT_EQ(MiscServices::vistrelLocation(VT_Config), config + QLatin1Char('/'));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The other folders keep the umask's mode.
    ASSERT_EQ(::stat(QFile::encodeName(MiscServices::vistrelLocation(VT_Cache)).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);

    // Second half: the folder now exists and is opened to 0755 by hand. Merely asking for the
    // location again must bring it back to 0700, so the mode has to be applied to existing folders
    // too.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
    MiscServices::vistrelLocation(VT_Config);
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::umask(umaskBefore);
}

TEST(MiscServicesLocation, UnknownValuesGiveNothingAndCreateNothing) {
    // The listing covers the direct children of the root, files and folders alike, and is compared
    // with a second one after the calls. The values tried are 8, one past the last known location,
    // one below zero and one far above the range.
    const QStringList before = QDir(dataRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (int value : {8, -1, 100})
        EXPECT_EQ(MiscServices::vistrelLocation(VT_Location(value)), QString()) << value;
    EXPECT_EQ(QDir(dataRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Pins the limits of the reserved device names: case does not matter, and a name with one
// extension (con.txt) or a bare trailing dot (AUX.) is refused, while CON.tar.gz and COM10 pass.
// Blanks around a name are tolerated, but they do not rescue a dot name: " .. " fails like "..",
// whereas three dots are an ordinary name.
TEST(MiscServicesFileNames, Validity) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"report.txt", true}, {"   ", false},       {"", false},     {"a:b", false},   {"a\tb", false},
        {"con.txt", false},   {"Lpt9", false},      {"nul", false},  {"COM10", true},  {"CON.tar.gz", true},
        {"a<b", false},       {"a>b", false},       {"a\"b", false}, {"a/b", false},   {"a\\b", false},
        {"a|b", false},       {"a?b", false},       {"a*b", false},  {".", false},     {"..", false},
        {" .. ", false},      {"../secret", false}, {"...", true},   {"a\x1f", false}, {" report.txt ", true},
        {"prn", false},       {"AUX.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiscServices::isValidFileName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST(MiscServicesFileNames, Sanitising) {
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {" a:b|c ", "a_b_c"}, {"???", "___"},   {"   ", "default"}, {"CON", "CON"},  {"", "default"},
        {"..", "default"},    {".", "default"}, {"../x", ".._x"},   {"a\nb", "a_b"}, {"ok.tif", "ok.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiscServices::sanitizeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.result)) << c.name;
}

// Rebuilds the digest by hand to fix its recipe: the bytes of each file, then that file's full
// path, and the folder's own path last. As full paths go in, the same files in another place give
// another digest.
TEST(MiscServicesHashFolder, CoversContentAndNamesButNotHiddenFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    // The digest of an empty folder is the SHA-256 of its path alone.
    EXPECT_EQ(MiscServices::hashFolder(folder),
              QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex()));

    QDir(folder).mkpath(QStringLiteral("sub/.hidden"));
    // ASSERT_TRUE returns from the enclosing function, which must be void; here that is the
    // lambda, so a failed open does not end the test itself. The file is closed when the lambda
    // ends, so its bytes are on disk before the folder is hashed.
    auto write = [&](const QString& relative, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("sub/a.txt"), "alpha");
    const QString withOneFile = MiscServices::hashFolder(folder);
    // The order of the three addData calls matters, since SHA-256 runs over them as one stream.
    // The directory "sub" adds nothing of its own; it shows up only inside the file's path.
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData("alpha");
    expected.addData((folder + QStringLiteral("/sub/a.txt")).toUtf8());
    expected.addData(folder.toUtf8());
    EXPECT_EQ(withOneFile, QString::fromLatin1(expected.result().toHex()));
    EXPECT_EQ(withOneFile.size(), 64);

    // Covers both ways of being hidden: a file with a dot name, and an ordinary file inside a dot
    // directory. Neither may change the digest.
    write(QStringLiteral(".dotfile"), "hidden");
    write(QStringLiteral("sub/.hidden/inside.txt"), "hidden too");
    EXPECT_EQ(MiscServices::hashFolder(folder), withOneFile);

    // Same name and same length, one letter changed, so only reading the content can reveal the
    // difference.
    write(QStringLiteral("sub/a.txt"), "alphA");
    EXPECT_NE(MiscServices::hashFolder(folder), withOneFile);
    // A missing folder still yields 64 hexadecimal digits, so the length of the result does not
    // tell a caller whether the folder exists.
    EXPECT_EQ(MiscServices::hashFolder(folder + QStringLiteral("/missing")).size(), 64);
}

// The lookup is exact: "srgb" and "sRGB " with a trailing blank find nothing and give an empty
// string. Two spellings of Adobe RGB lead to the same resource.
TEST(MiscServicesProfiles, BuiltInResourceNames) {
    const struct {
        const char* name;
        const char* resource;
    } cases[] = {
        {"sRGB", ":/ICC Profiles/sRGB Profile.icc"},
        {"Adobe RGB (1998)", ":/ICC Profiles/AdobeRGB1998.icc"},
        {"Adobe RGB", ":/ICC Profiles/AdobeRGB1998.icc"},
        {"Display P3", ":/ICC Profiles/P3DCI.icc"},
        {"P3D65", ":/ICC Profiles/P3D65.icc"},
        {"Rec. 2020", ":/ICC Profiles/Rec2020-Rec1886.icc"},
        {"Rec. 709", ":/ICC Profiles/Rec709-Rec1886.icc"},
        {"ProPhoto RGB", ":/ICC Profiles/ProPhoto RGB.icc"},
        {"Wide Gamut RGB", ":/ICC Profiles/WideGamutRGB.icc"},
        {"srgb", ""},
        {"Lab", ""},
        {"", ""},
        {"sRGB ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiscServices::getResourcesID4Profile(QString::fromUtf8(c.name)), QString::fromUtf8(c.resource))
            << c.name;
}

TEST(MiscServicesLinks, KnownKeysOpenTheirConfiguredPages) {
    UrlCatcher catcher;
    const struct {
        const char* key;
        const char* url;
    } cases[] = {
        {MiscServices::linkKeyC2paMain, ServicesTestSetup::c2paMainUrl},
        {MiscServices::linkKeyC2paHowItWorks, ServicesTestSetup::howItWorksUrl},
        {MiscServices::linkKeyRequestSupport, ServicesTestSetup::requestSupportUrl},
    };
    for (const auto& c : cases) {
        // Emptied for each key, so the count of one belongs to this call alone. The ASSERT on that
        // count also protects first(), which must not be called on an empty list.
        catcher.opened.clear();
        MiscServices::openBrowserLink(QLatin1String(c.key));
        ASSERT_EQ(catcher.opened.size(), 1) << c.key;
        EXPECT_EQ(catcher.opened.first(), QUrl(QLatin1String(c.url))) << c.key;
    }
}

// Each call with an unknown key gives its own warning, so two calls make two messages; a repeat is
// not swallowed. The first message must also contain the key that was asked for.
TEST(MiscServicesLinks, UnknownKeyOpensNothingAndWarnsOnce) {
    UrlCatcher catcher;
    LogCapture log;
    MiscServices::openBrowserLink(QStringLiteral("no_such_key"));
    MiscServices::openBrowserLink(QStringLiteral("C2PA_MAIN"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    const QStringList warnings = log.messages(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Unknown link key:")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("no_such_key")));
}

TEST(MiscServicesIcons, RedCrossLines) {
    // from and to are fractions of the size, a and b the first and last painted pixel. Fractions
    // of a pixel are cut off: 24 * 0.35 = 8.4 gives 8 and 24 * 0.65 = 15.6 gives 15.
    const struct {
        int size;
        float from, to;
        int a, b;
    } cases[] = {{96, 0.25f, 0.75f, 24, 72}, {24, 0.35f, 0.65f, 8, 15}};
    for (const auto& c : cases) {
        const QImage image = MiscServices::createRedXIcon(c.size, c.from, c.to).toImage();
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        const QColor red(QStringLiteral("#A61121"));
        int painted = 0;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The cross is two one-pixel diagonals within a..b: x == y, and the mirrored one
                // where x + y == a + b. For the small icon that sum is 23, so the top right end is
                // at x = 15, y = 8.
                const bool onCross = x >= c.a && x <= c.b && (x == y || x == c.a + c.b - y);
                if (onCross) {
                    EXPECT_EQ(pixel.rgb(), red.rgb()) << c.size << " " << x << "," << y;
                    EXPECT_EQ(pixel.alpha(), 255);
                } else {
                    EXPECT_EQ(pixel.alpha(), 0) << c.size << " " << x << "," << y;
                }
                painted += pixel.alpha() != 0;
            }
        }
        // From 24 to 72 there are 49 pixels a line, so 2 * 49 - 1 = 97 are painted; from 8 to 15
        // there are 8, which gives 16 with no shared pixel.
        const int length = c.b - c.a + 1;
        EXPECT_EQ(painted, 2 * length - (length % 2)); // the two lines share the centre pixel of an odd length
    }
}

TEST(MiscServicesButtons, ShadowIsAddedReplacedAndRemoved) {
    QPushButton button;
    MiscServices::addShadow2Button(&button);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 30);
    EXPECT_EQ(shadow->offset(), QPointF(2, 2));
    EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 60));
    // A second call may install a new effect, and Qt deletes the one it replaces, so the pointer
    // taken above is not used from here on.
    MiscServices::addShadow2Button(&button);
    EXPECT_NE(button.graphicsEffect(), nullptr);
    MiscServices::removeShadowFromButton(&button);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
    // Removing a shadow that is already gone must do no harm.
    MiscServices::removeShadowFromButton(&button);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

// A button too narrow for its caption gets a fixed size: minimum and maximum width agree and
// exceed the bare text width, and the height stays at its present 30. A button of 2000 pixels has
// room for "OK", so its limits keep Qt's defaults, 0 and QWIDGETSIZE_MAX.
TEST(MiscServicesButtons, TextWidensANarrowButtonOnly) {
    QPushButton button;
    button.resize(10, 30);
    MiscServices::setButtonTextSizeAdjustSize(&button, QStringLiteral("A rather long caption"), 8);
    EXPECT_EQ(button.text(), QStringLiteral("A rather long caption"));
    EXPECT_GT(button.minimumWidth(), button.fontMetrics().horizontalAdvance(button.text()));
    EXPECT_EQ(button.minimumWidth(), button.maximumWidth());
    EXPECT_EQ(button.minimumHeight(), 30);
    EXPECT_EQ(button.maximumHeight(), 30);

    QPushButton wide;
    wide.resize(2000, 30);
    MiscServices::setButtonTextSizeAdjustSize(&wide, QStringLiteral("OK"), 8);
    EXPECT_EQ(wide.minimumWidth(), 0);
    EXPECT_EQ(wide.maximumWidth(), QWIDGETSIZE_MAX);
}

TEST(MiscServicesDpi, PointsToPixelsAtTheTestScreensDpi) {
    // The test environment configures 72 logical dots per inch.
    EXPECT_FLOAT_EQ(MiscServices::getDPIadjustment(13.0f), 13.0f);
    // At 72 dots per inch a point is a pixel, so 13.33 must come back with its fraction and not
    // rounded.
    EXPECT_FLOAT_EQ(MiscServices::getDPIadjustment(13.33f), 13.33f);
    EXPECT_EQ(MiscServices::fontSizeDeclaration(13.0f), QStringLiteral("font-size: 13px;"));
}

TEST(MiscServicesDialogs, CancelledImageBrowserGivesNoFiles) {
    // The timer is queued before the dialog opens because browse4ImageFiles blocks until the
    // dialog closes. It fires inside the dialog's own event loop, and reject() there is what lets
    // the call return.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.*)")});
            dialog->reject();
        }
    });
    EXPECT_TRUE(MiscServices::browse4ImageFiles(nullptr).isEmpty());
}

// The temporary file beside a file of the longest name the file system takes has a name that fits too: the file is
// written whole, also over an older one. Shorter names keep their temporary files beside them as before.
TEST(MiscServicesFiles, AFileOfTheLongestNameIsWrittenWhole) {
    QTemporaryDir folder;
    // The limit is 255 bytes, not characters: 255 letters of one byte, or 85 characters of three
    // bytes in UTF-8. The third name has 225 bytes, close to the limit, and the last is an
    // ordinary short one.
    const QString names[] = {QString(255, 'n'), QString(85, QChar(0x65E5)), QString(220, 'n') + ".json",
                             QStringLiteral("config.json")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toUtf8().size());
        const QString path = folder.filePath(name);
        ASSERT_TRUE(MiscServices::writeFileAtomically(path, "old"));
        // The second write meets an existing file and has to replace it completely.
        ASSERT_TRUE(MiscServices::writeFileAtomically(path, "new bytes"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("new bytes"));
        // Hidden files are listed too, so a temporary file left behind would show up as a second
        // entry. The removal below keeps this list at one name for the next round.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QFile::remove(path);
    }
}
