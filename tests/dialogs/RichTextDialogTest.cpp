#include "RichTextDialog.h"
#include "DialogResponder.h"
#include "MiscServices.h"
#include "ScreenTestSetup.h"
#include "UrlCatcher.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A click where the label shows its link: the whole text is the link, so its first characters are on it.
void clickOnLink(QLabel* label) {
    const QPoint onLink(4, label->fontMetrics().height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, onLink);
}

QString linkOnly(const QString& href) {
    return QStringLiteral("<a href=\"%1\">request support</a>").arg(href);
}

} // namespace

TEST(RichTextDialog, ALinkPassesOnlyItsKeyAndTheConfiguredPageOpens) {
    UrlCatcher catcher;
    DialogResponder responder;
    bool stillOpen = false;
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        auto* dialog = static_cast<RichTextDialog*>(view);
        view->setFrame(QRectF(QPointF(0, 0), view->getEffectiveOptimalSize()));
        clickOnLink(dialog->textLabel);
        // Following the link did not end the presentation: only OK does.
        stillOpen = true;
        DialogResponder::clickButton(view, QStringLiteral("OK"));
    });
    RichTextDialog dialog;
    dialog.setInfo(QStringLiteral("Too many requests"), linkOnly(QLatin1String(MiscServices::linkKeyRequestSupport)));
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Error")));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl(QLatin1String(ScreenTestSetup::requestSupportUrl)));
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("RichTextDialog"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Too many requests"));
    EXPECT_TRUE(responder.presented[0].body.contains(QStringLiteral("request support")));
}

TEST(RichTextDialog, ALinkThatNamesNoConfiguredKeyOpensNothing) {
    // Qt must not follow the text of a link, and the link opener opens only configured pages: an address written
    // into the message, or a key the installation does not know, goes nowhere.
    for (const char* href : {"https://elsewhere.example.invalid/page", "file:///etc/passwd", "KORVIX_REQUESTSUPPORT"}) {
        UrlCatcher catcher;
        RichTextDialog dialog;
        dialog.setInfo(QStringLiteral("Title"), linkOnly(QString::fromLatin1(href)));
        dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));
        QString activated;
        QObject::connect(dialog.textLabel, &QLabel::linkActivated, [&](const QString& link) { activated = link; });
        clickOnLink(dialog.textLabel);
        EXPECT_EQ(activated, QString::fromLatin1(href)) << "the click reached the link";
        EXPECT_TRUE(catcher.opened.isEmpty()) << href;
        EXPECT_FALSE(dialog.textLabel->openExternalLinks());
    }
}

TEST(RichTextDialog, MessageWrapsInsideTheDialogWidth) {
    RichTextDialog dialog;
    const QString html = QStringLiteral("Your signing requests were refused for a while. Please try again later, or "
                                        "<a href=\"korvix_requestsupport\">ask for support</a> if it keeps "
                                        "happening, and tell us what you were exporting at the time.");
    dialog.setInfo(QStringLiteral("Error"), html);
    const QSizeF size = dialog.getEffectiveOptimalSize();
    EXPECT_EQ(size.width(), 450);
    dialog.setFrame(QRectF(QPointF(0, 0), size));
    EXPECT_EQ(dialog.textLabel->width(), 410);
    EXPECT_TRUE(dialog.textLabel->wordWrap());
    EXPECT_GE(dialog.textLabel->height(), 2 * dialog.textLabel->fontMetrics().height()) << "wrapped onto lines";
}
