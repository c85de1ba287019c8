#include "FolderWalk.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace FolderWalk {

void sortNaturally(QStringList& names) {
    // The C locale collates by code points, numbers and letter case aside: the order then is that of English.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A key a name, made once: comparing keys is far cheaper than comparing names, and a folder may hold thousands.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.emplace_back(collator.sortKey(names.at(i)), i);
    // Names the collator takes as equal keep an order of their own, by their code points.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first);
        return order != 0 ? order < 0 : names.at(a.second) < names.at(b.second);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& key : keys)
        sorted.append(names.at(key.second));
    names = std::move(sorted);
}

QStringList files(const QString& folder, const QStringList& nameFilters) {
    QStringList found;
    QStringList pending{folder};
    // Depth first, by hand: a folder's sub-folders are walked in their order before the folders after it.
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        QStringList names = dir.entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
        sortNaturally(names);
        for (const QString& name : std::as_const(names))
            found.append(dir.filePath(name));
        QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        sortNaturally(folders);
        for (qsizetype i = folders.size() - 1; i >= 0; --i)
            pending.prepend(dir.filePath(folders.at(i)));
    }
    return found;
}

} // namespace FolderWalk
