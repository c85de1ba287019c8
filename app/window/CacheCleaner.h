#pragma once

#include <QString>
#include <QStringList>

// Empties a cache folder without pulling files from under running work. Every file below the folder goes, but for
// those below the kept folders; a file that a load or an export is developing or reading at that moment goes once
// that work lets go of it. The folders themselves stay, so that work about to write into one still finds it.
// Symbolic links are removed as links: nothing outside the folder is ever touched.
class CacheCleaner {
public:
    CacheCleaner() = delete;

    static void clean(const QString& folder, const QStringList& keptFolders);
};
