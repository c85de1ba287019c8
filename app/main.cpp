#include "AppConfig.h"
#include "ExportDestination.h"
#include "Global.h"
#include "InstanceGuard.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "StartUp.h"

#include <QApplication>
#include <QDebug>
#include <QImageReader>
#include <QLocale>
#include <QScreen>
#include <QStyleFactory>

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

    QApplication app(argc, argv);

    // A second start leaves the folder to the program that runs in it and only brings that one's window up.
    InstanceGuard guard(MiscServices::dataFolderRoot());
    if (!guard.ownsDataFolder())
        return guard.activateRunningInstance() ? 0 : 1;

    // Names that signed exports of a killed run held in export folders, while their records still exist: the
    // services' start empties the working folder that holds them.
    ExportDestination::removeAbandonedClaims(MiscServices::vistrelLocation(VT_Export));
    Global::shared()->initialize();

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());

    // The translator must be in place before anything builds the configuration record, whose texts are
    // translated once, when the main window first asks for it.
    StartUp::installTranslator(&app, StartUp::languageForLocale(QLocale::system().name()));

    MainWindow window;
    QObject::connect(&guard, &InstanceGuard::activationRequested, &window,
                     [&window] { StartUp::bringToFront(&window); });
    QGuiApplication::setWindowIcon(AppConfig::shared()->appIcon);
    const QScreen* screen = QGuiApplication::primaryScreen();
    app.setStyleSheet(StartUp::toolTipStyleSheet(screen ? screen->logicalDotsPerInch() : 72.0));
    window.show();

    qDebug() << QImageReader::supportedImageFormats();
    return app.exec();
}
