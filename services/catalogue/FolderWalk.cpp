#include "FolderWalk.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The entries of a folder as its names' bytes, with the names as the collator reads them.
struct Entry {
    QByteArray name;
    QString shownName;
};

// In natural order, as file managers sort: "shot2" before "shot10", letter case aside. The C locale collates by code
// points: its order is then that of English. Made once a walk: every folder is sorted by it.
QCollator naturalOrder() {
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void sortEntries(std::vector<Entry>& entries, const QCollator& collator) {
    // A key a name, made once: comparing keys is far cheaper than comparing names, and a folder may hold thousands.
    std::vector<std::pair<QCollatorSortKey, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(collator.sortKey(entries[i].shownName), i);
    // Names the collator takes as equal keep an order of their own: by their code points, then by their bytes (names
    // that are not UTF-8 may show alike).
    std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        if (const int order = x.first.compare(y.first); order != 0)
            return order < 0;
        const Entry& a = entries[x.second];
        const Entry& b = entries[y.second];
        return a.shownName != b.shownName ? a.shownName < b.shownName : a.name < b.name;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
}

// False once the sink has ended the walk.
bool walkFolder(int folder, const QByteArray& path, const QStringList& extensions, const QCollator& collator, int depth,
                FolderWalk::Result& result, const FolderWalk::Sink& sink) {
    std::unique_ptr<DIR, CloseDir> dir(fdopendir(folder));
    if (!dir) {
        close(folder);
        return true;
    }
    // A folder that may be read but not searched lists its names, yet none of its entries can be looked at or
    // opened: it gives nothing.
    struct stat self {};
    if (fstatat(dirfd(dir.get()), ".", &self, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    std::vector<Entry> files;
    std::vector<Entry> folders;
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // Hidden files and folders are left out, as a file manager leaves them out.
        if (name.startsWith('.'))
            continue;
        // The listing tells what each entry is, a link as a link; only where the file system does not is the entry
        // itself looked at. What a link points to is never needed here.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            isFolder = S_ISDIR(own.st_mode);
        }
        if (isFolder) {
            if (depth < kMaxDepth)
                folders.push_back({name, shown(name)});
            continue;
        }
        if (extensions.contains(FolderWalk::suffixOf(name)))
            files.push_back({name, shown(name)});
    }
    sortEntries(files, collator);
    for (const Entry& file : files) {
        const QByteArray child = path + '/' + file.name;
        // A link is listed by its own name, as a file; what it points to is looked at when the file is added.
        const QString reason = FolderWalk::unnamedReason(child);
        if (reason.isEmpty())
            result.paths.append(QFile::decodeName(child));
        else
            result.unnamed.append({shown(child), reason});
    }
    if (sink && !sink(result))
        return false;
    sortEntries(folders, collator);
    for (const Entry& sub : folders) {
        const int descriptor =
            openat(dirfd(dir.get()), sub.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0 &&
            !walkFolder(descriptor, path + '/' + sub.name, extensions, collator, depth + 1, result, sink))
            return false;
    }
    return true;
}

} // namespace

QString FolderWalk::suffixOf(const QByteArray& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : QString::fromUtf8(name.mid(dot + 1)).toLower();
}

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
    walk(folder, extensions, [&result](Result& found) {
        result.paths.append(std::exchange(found.paths, {}));
        result.unnamed.append(std::exchange(found.unnamed, {}));
        return true;
    });
    return result;
}

void FolderWalk::walk(const QString& folder, const QStringList& extensions, const Sink& sink) {
    Result result;
    QByteArray path = QFile::encodeName(folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const int descriptor = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
        walkFolder(descriptor, path == "/" ? QByteArray() : path, extensions, naturalOrder(), 0, result, sink);
}
