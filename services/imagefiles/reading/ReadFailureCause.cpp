#include "ReadFailureCause.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace {

struct Kind {
    const char* name;
    QStringList suffixes;
    QList<QByteArray> signatures;
};

// What each readable kind starts with.
const QList<Kind>& kinds() {
    static const QList<Kind> table = {
        {"JPEG", {"jpg", "jpeg"}, {QByteArray("\xFF\xD8\xFF", 3)}},
        {"PNG", {"png"}, {QByteArray("\x89PNG\r\n\x1A\n", 8)}},
        {"TIFF",
         {"tif", "tiff", "dng", "nef", "cr2", "arw", "pef", "srw", "orf", "rw2"},
         {QByteArray("II*\0", 4), QByteArray("MM\0*", 4), QByteArray("II+\0", 4), QByteArray("MM\0+", 4),
          QByteArray("IIRO", 4), QByteArray("IIU\0", 4)}},
        {"GIF", {"gif"}, {QByteArray("GIF87a"), QByteArray("GIF89a")}},
        {"BMP", {"bmp"}, {QByteArray("BM")}},
    };
    return table;
}

QString hexHead(const QByteArray& head) {
    QStringList bytes;
    for (int i = 0; i < qMin<qsizetype>(head.size(), 4); ++i)
        bytes.append(QStringLiteral("0x%1").arg(uchar(head.at(i)), 2, 16, QLatin1Char('0')));
    return bytes.join(QLatin1Char(' '));
}

} // namespace

QString ReadFailureCause::ofHead(const QByteArray& head, const QString& suffix) {
    if (head.isEmpty())
        return QStringLiteral("The file is empty.");
    const QString lower = suffix.toLower();
    for (const Kind& kind : kinds()) {
        if (!kind.suffixes.contains(lower))
            continue;
        for (const QByteArray& signature : kind.signatures)
            if (head.startsWith(signature))
                return QStringLiteral("Its %1 data cannot be read; it may be damaged or cut short.")
                    .arg(QLatin1String(kind.name));
        return QStringLiteral("Not a %1 file: starts with %2.").arg(QLatin1String(kind.name), hexHead(head));
    }
    return QStringLiteral("Its image data cannot be read; it may be damaged or cut short.");
}

QString ReadFailureCause::of(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("It is a link to a file that does not exist.")
                                : QStringLiteral("The file does not exist.");
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        return QStringLiteral("The file cannot be opened: %1.")
            .arg(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString());
    }
    errno = 0;
    const QByteArray head = file.read(16);
    if (head.isEmpty() && file.error() != QFileDevice::NoError) {
        const int error = errno;
        return QStringLiteral("The file cannot be read: %1.")
            .arg(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString());
    }
    return ofHead(head, info.suffix());
}
