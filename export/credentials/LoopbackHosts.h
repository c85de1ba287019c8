#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// The host names that name this machine, and the loopback addresses they stand for, found without asking a name
// server: localhost's own names, which always mean the loopback interface (localhost and every name under it, with
// or without the final dot), and the names the hosts file gives loopback addresses alone.
class LoopbackHosts {
public:
    LoopbackHosts() = delete;

    // A hosts file larger than this is not read: the name is left to the resolver.
    static constexpr qint64 maxHostsFileSize = 1 << 20;

    // localhost, localhost. or a name under either, in any case.
    static bool isLocalhostName(const QString& host);

    // The addresses the hosts file gives the name (compared without case and without a final dot), when there is at
    // least one and every one is a loopback address (127.0.0.0/8, ::1); empty otherwise, also when the file does not
    // name it, is not a plain file, cannot be read or is too large.
    static QList<QHostAddress> hostsFileLoopback(const QString& host,
                                                 const QString& hostsPath = QStringLiteral("/etc/hosts"));
};
