// Presents the information dialog, the confirmation dialog and the rich-text dialog over a main window, as the
// application does, grabs the screen while each is open into <prefix>_info.png, <prefix>_confirmation.png and
// <prefix>_richtext.png, checks that the frame and the primary button are on it, and answers each dialog.
#include "AppConfig.h"
#include "ConfirmationDialog.h"
#include "InfoDialog.h"
#include "MiscServices.h"
#include "RichTextDialog.h"
#include "ScreenCheck.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// Grabs the screen once the dialog has had time to appear, then answers it.
bool grabWhileOpen(KXDialogBaseView& dialog, const QString& title, const QString& file, bool accept) {
    bool shown = false;
    QTimer::singleShot(800, [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot.save(file);
        // The frame's background and the primary button's red.
        shown = screenHas(shot, qRgb(0xf5, 0xf5, 0xf5)) && screenHas(shot, qRgb(0xD7, 0x17, 0x2F));
        std::printf("%s: %s\n", qPrintable(file), shown ? "dialog with its frame and primary button" : "MISSING");
        if (accept)
            dialog.accept();
        else
            dialog.reject();
    });
    const bool result = dialog.present(nullptr, title);
    return shown && result == accept;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dialogs_screen");
    loadRoboto();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/translations_English.qm")))
        QCoreApplication::installTranslator(&english);
    const AppStrings& strings = AppConfig::shared()->strings;

    QMainWindow window;
    window.setWindowTitle(strings.mainWindow.title);
    auto* placeholder = new QLabel(QStringLiteral("Main window"));
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(1000, 640);
    window.move(100, 60);
    window.show();

    int status = 1;
    QTimer::singleShot(300, [&] {
        InfoDialog info;
        info.setInfo(strings.dialog.info.cacheCleared.title, strings.dialog.info.cacheCleared.body);
        const bool infoOk = grabWhileOpen(info, strings.common.information, prefix + QStringLiteral("_info.png"), true);

        ConfirmationDialog confirmation;
        confirmation.setInfo(strings.dialog.confirmation.clearAll.title, strings.dialog.confirmation.clearAll.body);
        const bool confirmationOk = grabWhileOpen(confirmation, strings.dialog.confirmation.title,
                                                  prefix + QStringLiteral("_confirmation.png"), false);

        const auto& errors = strings.dialog.contentCredentials.errors;
        RichTextDialog richText;
        richText.setInfo(strings.common.error, QStringLiteral("%1<br><br>%2<a href=\"%3\">%4</a>%5")
                                                   .arg(errors.rateLimitBodyPart1, errors.rateLimitBodyPart2,
                                                        QLatin1String(MiscServices::linkKeyRequestSupport),
                                                        errors.rateLimitLink, errors.rateLimitBodyPart3));
        const bool richTextOk =
            grabWhileOpen(richText, strings.common.error, prefix + QStringLiteral("_richtext.png"), true);
        status = infoOk && confirmationOk && richTextOk ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
