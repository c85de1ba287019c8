#pragma once

#include <QString>
#include <QStringList>

// The files of a dropped or opened folder, in the order a shoot is looked at: each folder's files first, in natural
// name order as file managers sort them ("shot2" before "shot10", letter case aside), then its sub-folders, each the
// same way, in the same order. Hidden files and folders are left out, and links to folders are not followed.
namespace FolderWalk {

// The files below the folder, at any depth, whose names match one of the filters (regardless of letter case).
QStringList files(const QString& folder, const QStringList& nameFilters);

// The names in natural order, for the system's language.
void sortNaturally(QStringList& names);

} // namespace FolderWalk
