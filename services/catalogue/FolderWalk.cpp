#include "FolderWalk.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders nested deeper than this are not walked: each level holds a descriptor while its folders are walked.
constexpr int kMaxDepth = 400;

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError() && text.toUtf8() == bytes;
}

QString shown(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

QString suffixOf(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : QString::fromUtf8(name.mid(dot + 1)).toLower();
}

void walkFolder(int folder, const QByteArray& path, const QStringList& extensions, int depth,
                FolderWalk::Result& result) {
    std::unique_ptr<DIR, CloseDir> dir(fdopendir(folder));
    if (!dir) {
        close(folder);
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // Hidden files and folders are left out, as a file manager leaves them out.
        if (name.startsWith('.'))
            continue;
        const QByteArray child = path + '/' + name;
        struct stat own {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(own.st_mode)) {
            if (depth >= kMaxDepth)
                continue;
            const int sub = openat(dirfd(dir.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                walkFolder(sub, child, extensions, depth + 1, result);
            continue;
        }
        if (!extensions.contains(suffixOf(name)))
            continue;
        // A link is listed by its own name, as a file; what it points to is looked at when the file is added.
        const QString reason = FolderWalk::unnamedReason(child);
        if (reason.isEmpty())
            result.paths.append(QFile::decodeName(child));
        else
            result.unnamed.append({shown(child), reason});
    }
}

} // namespace

QString FolderWalk::notUtf8Reason() {
    return QStringLiteral("Its name is not UTF-8 text, so the program cannot open it by its name; rename it.");
}

QString FolderWalk::tooLongReason(qsizetype bytes) {
    return QStringLiteral("Its path is %1 bytes long; the system opens paths of at most %2 bytes.")
        .arg(bytes)
        .arg(kMaxPathBytes - 1);
}

QString FolderWalk::unnamedReason(const QByteArray& pathBytes) {
    if (!isUtf8(pathBytes))
        return notUtf8Reason();
    if (pathBytes.size() >= kMaxPathBytes)
        return tooLongReason(pathBytes.size());
    return QString();
}

FolderWalk::Result FolderWalk::walk(const QString& folder, const QStringList& extensions) {
    Result result;
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
        walkFolder(descriptor, path == "/" ? QByteArray() : path, extensions, 0, result);
    return result;
}
