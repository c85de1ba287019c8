/*
 * Builds small ICC profiles in memory with LittleCMS and lays them out on disk as the input of the
 * catalogue's tests. The fixture set is written through one atomic file writer into a sample
 * folder and a user folder, with valid profiles, name clashes and files that must be ignored. A
 * few entries are copies of system profiles, so those must be installed: a file that cannot be
 * read comes back as empty bytes.
 */
#include "ProfileFixtures.h"

#include "ProfileFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>
#include <lcms2.h>

namespace ProfileFixtures {

QByteArray monitorProfile(const char* description, const char* deviceMark) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    // The three channels share this one curve and the profile keeps its own copy, so it is freed
    // exactly once.
    cmsFreeToneCurve(gamma);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    if (deviceMark) {
        // textType: signature, four reserved bytes, the text with its terminating zero.
        QByteArray tag("text\0\0\0\0", 8);
        tag.append(deviceMark);
        tag.append('\0');
        cmsWriteRawTag(profile, cmsTagSignature(0x4B583034), tag.constData(), cmsUInt32Number(tag.size()));
    }
    // The first save has no buffer and only reports the size; the second fills an array of that
    // size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QString sampleFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../../../Sample Profiles"));
}

QString userFolder() {
    return ProfileFolders::folder(ProfileFolders::Domain::User, true);
}

// A failed assertion returns from this function only, so the caller carries on. Errors during the
// write surface in commit, which then leaves the old file in place.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    ASSERT_TRUE(file.commit()) << path.toStdString();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void installFixtures() {
    const QString sample = sampleFolder() + QLatin1Char('/');
    const QString user = userFolder();
    // With an empty folder the names below would become relative paths and land in the working
    // directory.
    ASSERT_FALSE(user.isEmpty());
    const QString system = QStringLiteral("/usr/share/color/icc/");

    writeFile(sample + QStringLiteral("Korvix Studio Tablet.icc"), monitorProfile("Studio tablet", "Tablet"));
    writeFile(sample + QStringLiteral("Phone Screen.ICM"), monitorProfile("Phone screen", "Phone"));
    writeFile(sample + QStringLiteral("lower tablet.icc"), monitorProfile("Lower-case mark", "tablet"));
    writeFile(sample + QStringLiteral("Press CMYK.icc"),
              readFile(system + QStringLiteral("ghostscript/default_cmyk.icc")));
    writeFile(sample + QStringLiteral("Cine Log Curve.icc"), readFile(system + QStringLiteral("CineLogCurve.icc")));
    // 40 bytes repeated 8 times make 320, more than the 128-byte ICC header, so the length alone
    // does not rule the file out.
    writeFile(sample + QStringLiteral("junk.icc"), QByteArray("this is not a colour profile, only text\n").repeated(8));
    writeFile(sample + QStringLiteral("notes.txt"), monitorProfile("Not an icc name"));
    writeFile(sample + QStringLiteral("Korvix Twin.icc"), monitorProfile("Twin in the samples"));
    writeFile(sample + QStringLiteral("Nested/Deeper/Deep Display.icc"), monitorProfile("Deep display"));
    writeFile(sample + QStringLiteral("Gray Gamma.icc"), readFile(system + QStringLiteral("Gray.icc")));

    writeFile(user + QStringLiteral("Korvix Twin.icc"), monitorProfile("Twin of the user"));
    writeFile(user + QStringLiteral("sRGB.icc"), monitorProfile("User sRGB"));
    writeFile(user + QStringLiteral("User Monitor.icc"), monitorProfile("User monitor"));
    writeFile(user + QStringLiteral("Sub/User Phone.icc"), monitorProfile("User phone", "Phone"));
    // A link cannot be created over an existing name, so one left by an earlier run goes first.
    QFile::remove(user + QStringLiteral("Linked.icc"));
    QFile::link(user + QStringLiteral("User Monitor.icc"), user + QStringLiteral("Linked.icc"));
}

} // namespace ProfileFixtures
