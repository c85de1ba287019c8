// Clicks a colour-picker trigger bound to pure red, grabs the screen with the picker open into the file
// named by the first argument, checks that the preview and the accent are on it, then cancels.
#include "KXColorPatch.h"
#include "KXColorPickerDialog.h"
#include "KXColorPickerTrigger.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "KXStyle.h"
#include "ScreenCheck.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("picker_screen.png");
    loadRoboto();
    QApplication::setFont(QFont(QStringLiteral("Roboto"), 10));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Picker"));
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* root = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    root->setMargins(20);
    root->setSpacing(10);
    root->addView(new KXLabel(QStringLiteral("Gamut warning colour")), KX::AlignVCenter);
    QColor colour(255, 0, 0);
    auto* trigger = new KXColorPickerTrigger;
    trigger->setColorPointer(&colour);
    root->addView(trigger, KX::AlignVCenter);
    root->addStretch(1);
    root->addToQWidget(&window);
    window.resize(400, 80);
    window.move(40, 40);
    window.show();
    root->setFrame(QRectF(0, 0, 400, 80));

    int status = 1;
    // The picker is looked for until it is drawn (a loaded machine draws late), for at most ten seconds.
    QTimer poll;
    int looks = 0;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        KXColorPickerDialog* picker = trigger->openDialog();
        if (!picker && ++looks < 100)
            return;
        if (!picker) {
            std::printf("picker did not open\n");
            app.exit(1);
            return;
        }
        const QImage shot = window.screen()->grabWindow(0).toImage();
        const bool ok = screenHas(shot, qRgb(0xff, 0, 0)) && screenHas(shot, qRgb(0xD7, 0x17, 0x2F)) &&
                        screenHas(shot, qRgb(0xf5, 0xf5, 0xf5));
        if (!ok && ++looks < 100)
            return;
        poll.stop();
        shot.save(output);
        std::printf("%s: %s\n", qPrintable(output), ok ? "picker with preview, accent and frame shown" : "MISSING");
        status = ok ? 0 : 1;
        picker->reject();
        app.quit();
    });
    QTimer::singleShot(400, &app, [&] {
        poll.start(100);
        // The trigger's click runs the blocking dialog: it returns only once the poll above has rejected it.
        const QPoint centre = trigger->backingWidget->mapTo(&window, QPoint(16, 16));
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    });
    app.exec();
    return status;
}
