/*
 * Loads the listed resource icons both as a plain pixmap and as a QIcon drawn for 24 by 24, then
 * counts the clearly visible pixels.
 */
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

// Every icon a screen names loads from the resources, under the name the screen uses, and is not blank.
TEST(Icons, EveryNamedIconLoadsAndShowsSomething) {
    const char* const names[] = {":/Icons/Vistrel.png",           ":/Icons/checkmark.svg", ":/Icons/line_arrow.svg",
                                 ":/Icons/advanced_settings.png", ":/Icons/cr_icon.png",   ":/Icons/dropImage.png",
                                 ":/Icons/edit_icon.png",         ":/Icons/info.png",      ":/Icons/info_red.png"};
    for (const char* name : names) {
        // QPixmap loads the file at once and is null on failure, so a missing resource or an
        // unreadable format shows here.
        const QPixmap pixmap(QString::fromLatin1(name));
        ASSERT_FALSE(pixmap.isNull()) << name;
        const QImage image = QIcon(QString::fromLatin1(name)).pixmap(24, 24).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        // A blank icon counts 0; more than 8 pixels must have an alpha above 128.
        EXPECT_GT(opaque, 8) << name;
        EXPECT_LT(opaque, image.width() * image.height() + 1) << name;
    }
}
