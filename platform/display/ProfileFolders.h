#pragma once

#include <QString>
#include <QStringList>

// The ICC profile folders of the freedesktop conventions: the user's ($XDG_DATA_HOME/icc, normally
// ~/.local/share/icc, and the older ~/.color/icc), the machine's (/usr/local/share/color/icc) and the
// system's (/usr/share/color/icc).
class ProfileFolders {
public:
    enum class Domain { User, Local, System };

    // The domain's folder, ending in "/", when it exists; empty otherwise. With `createUserFolder` the
    // user's main folder is made when it is missing; the machine and system folders are never made.
    static QString folder(Domain domain, bool createUserFolder);

    // The user's folders that exist, the main one first.
    static QStringList userFolders();

    // The readable "*.icc" and "*.icm" files below a folder (extension in any letter case), as absolute
    // paths: first those of each sub-folder in turn, recursively, then the folder's own. Hidden entries
    // and links to folders are passed over, so a link cannot make the walk loop.
    static QStringList profileFiles(const QString& folder);

private:
    static QString mainUserFolder();
    static QString legacyUserFolder();
};
