#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>

namespace {

QTemporaryDir* sFolder = nullptr;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

namespace FuzzSupport {

void prepare(App kind) {
    if (sFolder)
        return;
    sFolder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vd-fuzz-XXXXXX"));
    const QByteArray home = QFile::encodeName(sFolder->path());
    const QByteArray subs[][2] = {
        {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_CACHE_HOME", "/cache"}};
    qputenv("HOME", home);
    for (const auto& [variable, sub] : subs) {
        QDir().mkpath(QString::fromLocal8Bit(home + sub));
        qputenv(variable.constData(), home + sub);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(silent);
    static int argc = 1;
    static char name[] = "vd_fuzz";
    static char* argv[] = {name, nullptr};
    if (kind == App::Gui)
        new QGuiApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
}

QString folder() {
    return sFolder ? sFolder->path() : QDir::tempPath();
}

QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = folder() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace FuzzSupport
