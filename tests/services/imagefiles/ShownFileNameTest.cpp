#include "ShownFileName.h"

#include <gtest/gtest.h>

TEST(ShownFileNameTest, LineBreaksAndControlsBecomeVisibleMarksOnOneLine) {
    const QString arrow(QChar(ShownFileName::lineBreakMark));
    const QString mark(QChar(ShownFileName::controlMark));
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("IMG_0042.jpg"), QStringLiteral("IMG_0042.jpg")},
        {QStringLiteral("two\nlines.jpg"), QStringLiteral("two") + arrow + QStringLiteral("lines.jpg")},
        {QStringLiteral("dos\r\nname.tif"), QStringLiteral("dos") + arrow + arrow + QStringLiteral("name.tif")},
        {QString::fromUtf16(u"para\u2029graph\u2028line\u0085.png"),
         QStringLiteral("para") + arrow + QStringLiteral("graph") + arrow + QStringLiteral("line") + arrow +
             QStringLiteral(".png")},
        {QStringLiteral("tab\there\x1b[31m.jpg"),
         QStringLiteral("tab") + mark + QStringLiteral("here") + mark + QStringLiteral("[31m.jpg")},
        {QString::fromUtf16(u"bell\u0007del\u007f c1\u009b.jpg"),
         QStringLiteral("bell") + mark + QStringLiteral("del") + mark + QStringLiteral(" c1") + mark +
             QStringLiteral(".jpg")},
        // Letters of every script, spaces and the replacement character of an undecodable byte stay as they are.
        {QString::fromUtf16(u"Ärger 写真 \uFFFD.jpg"), QString::fromUtf16(u"Ärger 写真 \uFFFD.jpg")},
    };
    for (const auto& c : cases) {
        const QString shown = ShownFileName::of(c.name);
        EXPECT_EQ(shown, c.shown) << c.name.toStdString();
        for (QChar ch : shown)
            EXPECT_NE(ch.category(), QChar::Other_Control) << c.name.toStdString();
    }
}
