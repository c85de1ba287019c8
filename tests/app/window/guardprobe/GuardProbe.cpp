// Starts as the application starts, up to the point where it knows whether the data folder of the home it is given
// is its own: the instance guard, and the end of a start that finds the folder held, whose dialog is answered as
// its window's close button would. It reports on its standard output, a line each, every dialog presented
// ("dialog CLASS|WINDOW TITLE|HEADING|BODY"), then "owner" or "ended STATUS". An owner then answers later starts,
// saying "activated" for each one that asks for its window, until a line or the end arrives on its standard input.
#include "DialogResponder.h"
#include "InstanceGuard.h"
#include "MiscServices.h"
#include "StartUp.h"

#include <QApplication>

#include <cstdio>
#include <thread>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    DialogResponder responder;
    InstanceGuard guard(MiscServices::dataFolderRoot());
    const std::optional<int> ended = StartUp::endForHeldFolder(guard, &app);
    for (const DialogResponder::Presented& dialog : responder.presented)
        say(QStringLiteral("dialog %1|%2|%3|%4")
                .arg(dialog.className, dialog.windowTitle, dialog.heading,
                     QString(dialog.body).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    if (ended) {
        say(QStringLiteral("ended %1").arg(*ended));
        return *ended;
    }
    say(QStringLiteral("owner"));
    QObject::connect(&guard, &InstanceGuard::activationRequested, [] { say(QStringLiteral("activated")); });
    std::thread([&app] {
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}
