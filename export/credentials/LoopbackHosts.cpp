#include "LoopbackHosts.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString withoutFinalDot(const QString& name) {
    return name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
}

} // namespace

bool LoopbackHosts::isLocalhostName(const QString& host) {
    const QString name = withoutFinalDot(host);
    return name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive);
}

QList<QHostAddress> LoopbackHosts::hostsFileLoopback(const QString& host, const QString& hostsPath) {
    const QString name = withoutFinalDot(host);
    if (name.isEmpty())
        return {};
    // Not a pipe or a device, which a read would wait on or never end.
    const QFileInfo info(hostsPath);
    if (!info.isFile() || info.size() > maxHostsFileSize)
        return {};
    QFile file(hostsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(maxHostsFileSize + 1);
    if (text.size() > maxHostsFileSize)
        return {};

    // hosts(5): an address, then the host's names, separated by blanks; "#" begins a comment.
    QList<QHostAddress> addresses;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        const QList<QByteArray> fields = (comment < 0 ? line : line.left(comment)).simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool names = false;
        for (qsizetype i = 1; i < fields.size() && !names; ++i)
            names = withoutFinalDot(QString::fromLatin1(fields[i])).compare(name, Qt::CaseInsensitive) == 0;
        if (!names)
            continue;
        const QHostAddress address(QString::fromLatin1(fields[0]));
        if (address.isNull() || !address.isLoopback())
            return {};
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}
