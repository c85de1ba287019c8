#pragma once

#include <QByteArray>
#include <QString>

// Why a file that no reader could read failed, when the readers did not say: what the file system says of it (it is
// not there, may not be read, is empty) or what its first bytes are, against what its name says it holds ("Not a
// JPEG file: starts with 0x6e 0x6f 0x74 0x20."), else that its data cannot be read. A sentence for the user, in English
// as the readers' own reasons are.
class ReadFailureCause {
public:
    ReadFailureCause() = delete;

    static QString of(const QString& path);

    // The same for a file whose first bytes are head (at most 16 are looked at) and whose name has that suffix.
    static QString ofHead(const QByteArray& head, const QString& suffix);
};
