// Shows a window with a stack of labels, buttons of every style, a separator and a progress bar, grabs
// the screen into the file named by the first argument and checks that the accent colours are on it.
#include "KXButton.h"
#include "KXIconPainter.h"
#include "KXLabel.h"
#include "KXProgressBar.h"
#include "KXSeparatorLine.h"
#include "KXStackLayoutView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QIcon chevronIcon(KXIconPainter::IconType type) {
    QPixmap pixmap(24, 24);
    // A new pixmap starts with undefined contents, so it is cleared first; the antialiased edges
    // then blend into transparency and the icon suits buttons of any background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    KXIconPainter::paintIcon(&painter, KXStyle::defaultStyle(), type, QRect(0, 0, 24, 24));
    return QIcon(pixmap);
}

// Compares the low 24 bits only, so alpha plays no part. The match is exact: a pixel blended at an
// antialiased edge does not count, and the colour has to be present as a flat area or at least one
// unmixed pixel. An empty image gives false.
bool screenHas(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

// Builds the whole view tree first, then leaves the rest to the event loop: the timer callback
// grabs the screen, decides the exit code and ends the loop. The code is 0 only if all the colours
// looked for were found.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("toolkit_gallery.png");
    // The faces are registered after the application object exists and before the first label or
    // button is built, so that text is measured with the fonts it is drawn in. The returned ids
    // are not looked at, so a face that fails to load goes unreported here.
    for (const char* face : {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf", ":/Fonts/Roboto-SemiBold.ttf",
                             ":/Fonts/Roboto-Light.ttf", ":/Fonts/Roboto-Thin.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(face));
    QApplication::setFont(QFont(QStringLiteral("Roboto"), 10));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Toolkit gallery"));
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* root = new KXStackLayoutView(KXStackLayoutView::Vertical);
    root->setMargins(20);
    root->setSpacing(12);

    const KXStyle* style = KXStyle::defaultStyle();
    auto* title = new KXLabel(QStringLiteral("View toolkit"));
    title->setFont(style->fonts[9]);
    root->addView(title);
    auto* body = new KXLabel(QStringLiteral("A word-wrapping label: the stack asks it for the height of its "
                                            "lines at the width of the column, so long texts flow onto "
                                            "several lines instead of running past the window's edge."));
    body->setLineBreakMode(KXLabel::WordWrap);
    body->setFont(style->fonts[2]);
    root->addView(body);
    auto* cut = new KXLabel(QStringLiteral("A truncated label that is far too long for the space it has been "
                                           "given and ends in an ellipsis somewhere along the way"));
    cut->setLineBreakMode(KXLabel::TruncateTail);
    // Only the width is limited: 16777215 is Qt's own maximum widget dimension, which leaves the
    // height open. The text has to stay longer than 300 pixels for the ellipsis to appear.
    cut->maximumSize = QSizeF(300, 16777215);
    root->addView(cut, KX::AlignLeft);
    auto* disabled = new KXLabel(QStringLiteral("A disabled label, centred"));
    disabled->setAlignment(KX::Center);
    disabled->setEnabled(false);
    root->addView(disabled);

    root->addView(new KXSeparatorLine(Qt::Horizontal));

    auto* buttons = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    buttons->setSpacing(10);
    buttons->addView(new KXButton(QStringLiteral("Primary"), KXButton::Primary), KX::AlignVCenter);
    buttons->addView(new KXButton(QStringLiteral("Secondary"), KXButton::Secondary), KX::AlignVCenter);
    buttons->addView(new KXButton(QStringLiteral("Text"), KXButton::Text), KX::AlignVCenter);
    buttons->addView(new KXButton(chevronIcon(KXIconPainter::ChevronRight), QStringLiteral("Plain"), KXButton::Plain),
                     KX::AlignVCenter);
    buttons->addView(new KXButton(chevronIcon(KXIconPainter::ChevronDown), KXButton::Icon), KX::AlignVCenter);
    auto* off = new KXButton(QStringLiteral("Disabled"), KXButton::Primary);
    off->setEnabled(false);
    buttons->addView(off, KX::AlignVCenter);
    buttons->addStretch(1);
    root->addView(buttons);

    auto* bar = new KXProgressBar;
    bar->setValue(42);
    bar->fixedSize = QSizeF(-1, -1);
    bar->minimumSize = QSizeF(0, 24);
    bar->maximumSize = QSizeF(16777215, 24);
    root->addView(bar);
    auto* total = new KXProgressBar;
    // Two of three steps are done, about 66.7 percent, so this bar also exercises a range other
    // than 0 to 100 and a share that is not whole.
    total->setFormat(QStringLiteral("Total Progress: %p%"));
    total->setRange(0, 3);
    total->setValue(2);
    total->minimumSize = QSizeF(0, 24);
    total->maximumSize = QSizeF(16777215, 24);
    root->addView(total);
    root->addStretch(1);

    root->addToQWidget(&window);
    window.resize(760, 460);
    window.move(40, 40);
    window.show();
    // These numbers repeat the size passed to resize above; change both together, or the stack no
    // longer matches the window.
    root->setFrame(QRectF(0, 0, 760, 460));

    // Starts as failure, so that closing the window before the timer fires does not pass for a
    // successful run.
    int status = 1;
    // The delay gives the window time to be shown and painted. The lambda captures locals by
    // reference, which holds because they live in main until exec has returned.
    QTimer::singleShot(700, &app, [&] {
        // Window id 0 grabs the whole screen rather than this window, so the saved picture shows
        // what was really displayed.
        const QImage shot = window.screen()->grabWindow(0).toImage();
        shot.save(output);
        const bool ok = screenHas(shot, qRgb(0xD7, 0x17, 0x2F)) && screenHas(shot, qRgb(0xdc, 0xdc, 0xdc)) &&
                        screenHas(shot, qRgb(0xEE, 0xEE, 0xEE));
        std::printf("%s: %s\n", qPrintable(output), ok ? "accent, disabled and separator colours shown" : "MISSING");
        status = ok ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
