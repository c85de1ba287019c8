#include "AppConfig.h"
#include "ExportDestination.h"
#include "Global.h"
#include "InstanceGuard.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "ProcessMemory.h"
#include "StartUp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QImageReader>
#include <QScreen>

int main(int argc, char** argv) {
    // The screens' pixel metrics are made for fonts whose point is one logical pixel (72 logical dots per inch, as
    // on the desktop they were designed for); the desktop's own scale (125 %, 200 %) becomes the device pixel ratio.
    // A value the user sets for Qt is kept.
    StartUp::prepareScaling();

    // Qt 6 always scales for high-density screens and pixmaps; the attributes are kept for what they say.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QT_WARNING_POP

    // Before the first thread and the first large picture: freed pictures go back to the system.
    ProcessMemory::tuneAllocator();

    QApplication app(argc, argv);

    // A second start leaves the folder to the program that runs in it and only brings that one's window up; one
    // that finds that program closing waits for it to end and then starts, or brings up the window of the start that
    // took the folder first; one that gets no answer from it says so, and one that finds at the lock's name what
    // cannot be a lock says which file to remove.
    // Held until main returns, after the last of this program's work in the folder.
    InstanceGuard guard(MiscServices::dataFolderRoot());
    if (const std::optional<int> ended = StartUp::endForHeldFolder(guard, &app))
        return *ended;

    // Names that signed exports of a killed run held in export folders, while their records still exist: the
    // services' start empties the working folder that holds them.
    ExportDestination::removeAbandonedClaims(MiscServices::vistrelLocation(VT_Export));
    Global::shared()->initialize();

    // Before the configuration record exists: the main window is the first to ask for it.
    StartUp::prepareLookAndLanguage(&app);

    int status = 0;
    QDeadlineTimer end;
    {
        MainWindow window;
        QObject::connect(&guard, &InstanceGuard::activationRequested, &window,
                         [&window] { StartUp::bringToFront(&window); });
        QGuiApplication::setWindowIcon(AppConfig::shared()->appIcon);
        const QScreen* screen = QGuiApplication::primaryScreen();
        app.setStyleSheet(StartUp::toolTipStyleSheet(screen ? screen->logicalDotsPerInch() : 72.0));
        window.show();

        qDebug() << QImageReader::supportedImageFormats();
        status = app.exec();

        // The window is off the screen: from here a later start is told that this program is ending and waits for
        // it, and the window's queues, as they go, leave their running tasks to the one bounded wait below.
        end = QDeadlineTimer(Global::exitWaitMs);
        guard.beginClosing();
        Global::shared()->beginEnd();
    }
    Global::shared()->endProgram(end, status);
    return status;
}
