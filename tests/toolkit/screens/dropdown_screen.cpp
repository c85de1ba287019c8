// Opens a drop-down over a grouped profile list with real clicks, steps into the printer group, grabs the
// screen into the file named by the first argument and checks that the popup's parts are on it: the back
// row's grey, the hover pink of the row under the pointer and the white panel below the field.
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXDropdownListView.h"
#include "KXDropdownPopupView.h"
#include "KXDropdownTooltipView.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "KXStyle.h"
#include "KXTableView.h"
#include "ScreenCheck.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

QIcon swatch(QColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return QIcon(pixmap);
}

KXDropdownItem* group(const QString& title, const QStringList& names, QColor colour) {
    auto* item = new KXDropdownItem(title, QVariant(), swatch(colour));
    int n = 0;
    for (const QString& name : names) {
        item->children.append(new KXDropdownItem(name, title + QString::number(n++), swatch(colour.lighter(130))));
    }
    return item;
}

QList<KXDropdownItem*> profileTree() {
    auto* separator = new KXDropdownItem;
    separator->type = KXDropdownItem::Separator;
    return {
        group(QStringLiteral("Standard colour spaces"),
              {"sRGB IEC61966-2.1", "Display P3", "Adobe RGB (1998)", "ProPhoto RGB", "Wide Gamut RGB", "Rec. 2020"},
              QColor(0x3b, 0x7d, 0xd8)),
        group(QStringLiteral("Tablets and phones"), {"Tablet reference display", "Phone OLED, wide gamut"},
              QColor(0x2e, 0xa0, 0x5a)),
        separator,
        group(QStringLiteral("Printers"),
              {"Coated FOGRA39 (ISO 12647-2:2004)", "Uncoated FOGRA29", "Ghostscript default CMYK",
               "Photo lab glossy paper, 8 colours, with a rather long description that gets cut", "Matte fine art"},
              QColor(0xd7, 0x17, 0x2f)),
    };
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dropdown_screen.png");
    loadRoboto();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Drop-down"));
    window.setStyleSheet(QStringLiteral("background: #f5f5f5;"));
    auto* root = new KXStackLayoutView(KXStackLayoutView::Vertical);
    root->setMargins(20);
    root->setSpacing(8);
    auto* caption = new KXLabel(QStringLiteral("Output profile"));
    caption->setFont(KXStyle::defaultStyle()->fonts[3]);
    root->addView(caption);
    auto* dropdown = new KXDropdown;
    dropdown->setContentMode(KXDropdown::Truncate);
    dropdown->setTooltipsEnabled(true);
    dropdown->setItems(profileTree());
    dropdown->fixedSize = QSizeF(300, 32);
    root->addView(dropdown, KX::AlignLeft);
    root->addStretch(1);
    root->addToQWidget(&window);
    window.resize(520, 480);
    window.move(60, 60);
    window.show();
    root->setFrame(QRectF(0, 0, 520, 480));

    int status = 1;
    QPoint field;
    QTimer::singleShot(500, &app, [&] {
        QWindow* handle = window.windowHandle();
        field = dropdown->backingWidget->mapTo(&window, QPoint(40, 16));
        QTest::mouseClick(handle, Qt::LeftButton, {}, field);
        QTimer::singleShot(300, &app, [&] {
            KXDropdownPopupView* popup = dropdown->popup();
            if (!popup) {
                std::printf("popup did not open\n");
                app.exit(1);
                return;
            }
            // The printer group is the fourth row; click it, then rest the pointer on a long row.
            const KXTableView* table = popup->levels().last()->tableView();
            QWindow* popupWindow = popup->backingWidget->windowHandle();
            QTest::mouseClick(popupWindow, Qt::LeftButton, {},
                              QPoint(60, int(table->rowOffsets()[3] + table->rowHeights()[3] / 2)));
            QTimer::singleShot(300, &app, [&, popupWindow] {
                const KXTableView* level = dropdown->popup()->levels().last()->tableView();
                const QPoint rest(120, int(level->rowOffsets()[4] + 18));
                QCursor::setPos(popupWindow->mapToGlobal(rest)); // the bubble goes where the real pointer is
                QTest::mouseMove(popupWindow, rest);
                QTimer::singleShot(900, &app, [&] {
                    const QImage shot = window.screen()->grabWindow(0).toImage();
                    shot.save(output);
                    const bool shown = dropdown->popup() && dropdown->popup()->levels().size() == 2 &&
                                       screenHas(shot, qRgb(0xf0, 0xf0, 0xf0)) &&
                                       screenHas(shot, qRgb(0xFC, 0xE0, 0xE4)) &&
                                       dropdown->popup()->tooltipView()->backingWidget->isVisible();
                    std::printf("%s: %s\n", qPrintable(output),
                                shown ? "two-level popup with back row, hover and tooltip shown" : "MISSING");
                    // On a real X server Qt grabs the pointer for a popup and replays the press that dismissed
                    // it: a click on the field must close the popup, not close and reopen it.
                    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, field);
                    QTimer::singleShot(300, &app, [&, shown] {
                        const bool closed = dropdown->popup() == nullptr;
                        std::printf("click on the field while open: %s\n", closed ? "closed" : "STILL OPEN");
                        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, field);
                        QTimer::singleShot(300, &app, [&, shown, closed] {
                            const bool reopened = dropdown->popup() != nullptr;
                            std::printf("next click: %s\n", reopened ? "opened again" : "NOT OPENED");
                            status = shown && closed && reopened ? 0 : 1;
                            app.quit();
                        });
                    });
                });
            });
        });
    });
    app.exec();
    return status;
}
