/*
 * Turns the profile domains into folders that exist on disk and lists the profile files beneath
 * them. An empty string stands for a missing folder, and profileFiles answers it with an empty
 * list, so the result of folder() can be handed on unchecked. Nothing is remembered between calls:
 * the disk is looked at afresh.
 */
#include "ProfileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A link to a folder counts as one here, so a profile folder may itself be a link although links
// below it are skipped.
QString existingFolder(const QString& path) {
    return QFileInfo(path).isDir() ? path : QString();
}

void collectProfileFiles(const QString& folder, QStringList& out) {
    const QDir dir(folder);
    // Sorting by name keeps the result in a stable order: sub-folders "a" and "b" beside "c.icc"
    // give a's files, b's files, then c.icc.
    const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& sub : subFolders) {
        if (!sub.isSymLink())
            collectProfileFiles(sub.absoluteFilePath(), out);
    }
    const QStringList patterns{QStringLiteral("*.icc"), QStringLiteral("*.icm")};
    // Without QDir::CaseSensitive the name filters match in any letter case.
    const QFileInfoList matches = dir.entryInfoList(patterns, QDir::Files, QDir::Name);
    for (const QFileInfo& file : matches) {
        if (file.isReadable())
            out.append(file.absoluteFilePath());
    }
}

} // namespace

QString ProfileFolders::mainUserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
}

QString ProfileFolders::legacyUserFolder() {
    return QDir::homePath() + QStringLiteral("/.color/icc/");
}

QString ProfileFolders::folder(Domain domain, bool createUserFolder) {
    switch (domain) {
    case Domain::Local:
        return existingFolder(QStringLiteral("/usr/local/share/color/icc/"));
    case Domain::System:
        return existingFolder(QStringLiteral("/usr/share/color/icc/"));
    case Domain::User:
        break;
    }
    const QString user = mainUserFolder();
    // The result of mkpath needs no check: if creation fails, existingFolder below finds no folder
    // and returns empty.
    if (createUserFolder)
        QDir().mkpath(user);
    return existingFolder(user);
}

QStringList ProfileFolders::userFolders() {
    QStringList folders;
    for (const QString& candidate : {mainUserFolder(), legacyUserFolder()}) {
        if (!existingFolder(candidate).isEmpty())
            folders.append(candidate);
    }
    return folders;
}

QStringList ProfileFolders::profileFiles(const QString& folder) {
    QStringList out;
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        collectProfileFiles(folder, out);
    return out;
}
