/*
 * Gives the process a throwaway home and an offscreen screen of 72 dpi, both through environment
 * variables, so prepare() has to run before the application object reads them.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Made on the first call and shared from then on, so prepare() and homePath() agree; removed with
// its contents at normal exit.
QTemporaryDir& home() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vistrel-test-XXXXXX"));
    return dir;
}

void setEnv(const char* name, const QString& value) {
    qputenv(name, value.toLocal8Bit());
}

} // namespace

namespace TestEnvironment {

void prepare() {
    const QString base = home().path();
    QDir().mkpath(base + QStringLiteral("/data"));
    QDir().mkpath(base + QStringLiteral("/config"));
    QDir().mkpath(base + QStringLiteral("/cache"));
    setEnv("HOME", base);
    setEnv("XDG_DATA_HOME", base + QStringLiteral("/data"));
    setEnv("XDG_CONFIG_HOME", base + QStringLiteral("/config"));
    setEnv("XDG_CACHE_HOME", base + QStringLiteral("/cache"));
    // Qt's test mode would ignore the XDG variables just set and use fixed folders of its own.
    QStandardPaths::setTestModeEnabled(false);

    // The offscreen platform defaults to 96 dpi on an 800 x 800 screen; the metrics of the views assume 72.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform chosen explicitly, such as xcb, is left as it is.
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = base + QStringLiteral("/offscreen.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens":[{"name":"s0","x":0,"y":0,"width":1920,"height":1080,)"
                       R"("logicalDpi":72,"logicalBaseDpi":72,"dpr":1}]})");
            file.close();
        }
        setEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=") + config);
    }
}

QString homePath() {
    return home().path();
}

} // namespace TestEnvironment
