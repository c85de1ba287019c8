// The content-credential dialog and the information dialog about content credentials.
#include "ContentCredentialsDialog.h"
#include "C2paInfoDialog.h"
#include "DialogResponder.h"
#include "InfoLabel.h"
#include "KXLabel.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "ScreenTestSetup.h"
#include "ScreensTestSupport.h"
#include "SettingsService.h"
#include "UrlCatcher.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace ScreensTestSupport;

namespace {

using CredentialsDialog = ScreensTest;

bool fieldsEnabled(const ContentCredentialsDialog& dialog) {
    return dialog.nameInput->lineEdit->isEnabled() && dialog.websiteInput->lineEdit->isEnabled();
}

bool fieldsDisabled(const ContentCredentialsDialog& dialog) {
    return !dialog.nameInput->lineEdit->isEnabled() && !dialog.websiteInput->lineEdit->isEnabled();
}

TEST_F(CredentialsDialog, ShowsTheStoredDataAndTheLockDisablesBothFields) {
    settings()->contentCredentials = {false, QStringLiteral("Ana Ruiz"), QStringLiteral("https://ana.example"), true};
    ContentCredentialsDialog dialog;
    EXPECT_EQ(dialog.nameInput->text(), QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(dialog.websiteInput->text(), QStringLiteral("https://ana.example"));
    EXPECT_EQ(dialog.nameInput->lineEdit->placeholderText(), QStringLiteral("Enter Name Here"));
    EXPECT_EQ(dialog.websiteInput->lineEdit->placeholderText(), QStringLiteral("Enter Website Here"));
    EXPECT_TRUE(dialog.lockSwitch->isChecked());
    EXPECT_TRUE(fieldsDisabled(dialog));
    EXPECT_EQ(dialog.titleInfoLabel->label->text(), QStringLiteral("Content Credentials"));
    EXPECT_EQ(dialog.titleInfoLabel->label->font().pointSize(), 16);
    EXPECT_TRUE(dialog.titleInfoLabel->label->font().bold());
    EXPECT_EQ(dialog.titleLabel, nullptr) << "the frame has no title of its own";
    // The heading's information button, then the action row.
    EXPECT_EQ(DialogResponder::buttonTexts(&dialog), (QStringList{"", "Cancel", "Save"}));

    // Turning the lock off as the user does enables both fields at once.
    dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));
    QWidget* knob = dialog.lockSwitch->backingWidget;
    QTest::mouseClick(knob, Qt::LeftButton, Qt::NoModifier, knob->rect().center());
    EXPECT_FALSE(dialog.lockSwitch->isChecked());
    EXPECT_TRUE(fieldsEnabled(dialog));
    EXPECT_TRUE(settings()->contentCredentials.locked) << "stored only by Save";
}

TEST_F(CredentialsDialog, SaveWithIncompleteDataStoresItAndSwitchesCredentialsOff) {
    struct Case {
        bool enabled;
        const char* name;
        const char* website;
        bool message;
    };
    const Case cases[] = {
        {true, "Ana Ruiz", "", true},
        {false, "Ana Ruiz", "", false},
        {true, "", "https://ana.example", true},
        // A name of blanks counts as no name.
        {true, "   ", "https://ana.example", true},
        {true, "Ana Ruiz", "\t ", true},
        // Complete data leaves the flag as it was: Save never switches credentials on.
        {true, "Ana Ruiz", "https://ana.example", false},
        {false, "Ana Ruiz", "https://ana.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << " '" << c.name << "' '" << c.website << "'");
        settings()->contentCredentials = {c.enabled, QStringLiteral("old"), QStringLiteral("old"), false};
        ContentCredentialsDialog dialog;
        dialog.nameInput->setText(QString::fromLatin1(c.name));
        dialog.websiteInput->setText(QString::fromLatin1(c.website));
        DialogResponder responder;
        responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented& presented) {
            if (presented.className == QStringLiteral("ContentCredentialsDialog"))
                DialogResponder::clickButton(view, QStringLiteral("Save"));
            else
                view->accept();
        });
        EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Content Credentials")));
        ASSERT_EQ(responder.presented.size(), c.message ? 2 : 1);
        if (c.message)
            expectCannotEnableMessage(responder.presented[1]);
        const bool complete =
            QString::fromLatin1(c.name).trimmed().size() && QString::fromLatin1(c.website).trimmed().size();
        const SettingsService stored;
        EXPECT_EQ(stored.contentCredentials.name, QString::fromLatin1(c.name)) << "stored as typed";
        EXPECT_EQ(stored.contentCredentials.website, QString::fromLatin1(c.website));
        EXPECT_EQ(stored.contentCredentials.enabled, c.enabled && complete);
    }
}

TEST_F(CredentialsDialog, SaveStoresTheLock) {
    ContentCredentialsDialog dialog;
    dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));
    QWidget* knob = dialog.lockSwitch->backingWidget;
    QTest::mouseClick(knob, Qt::LeftButton, Qt::NoModifier, knob->rect().center());
    dialog.saveAndClose();
    EXPECT_TRUE(SettingsService().contentCredentials.locked);
}

TEST_F(CredentialsDialog, CancelAfterEditingLeavesAllFourValues) {
    const ContentCredentialsSettings before{true, QStringLiteral("Ana Ruiz"), QStringLiteral("https://ana.example"),
                                            false};
    settings()->contentCredentials = before;
    ASSERT_TRUE(settings()->save());
    for (const char* button : {"Cancel", ""}) {
        ContentCredentialsDialog dialog;
        dialog.nameInput->setText(QStringLiteral("Someone"));
        dialog.websiteInput->setText(QString());
        dialog.lockSwitch->setCheckedWithoutAnimation(true);
        DialogResponder responder; // without a handler: closed by the window's button
        if (*button)
            responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
                DialogResponder::clickButton(view, QString::fromLatin1(button));
            });
        EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Content Credentials")));
        EXPECT_EQ(responder.presented.size(), 1);
        EXPECT_EQ(settings()->contentCredentials, before);
        EXPECT_EQ(SettingsService().contentCredentials, before);
    }
}

TEST_F(CredentialsDialog, TheInformationButtonOpensTheDetailsOverTheDialog) {
    ContentCredentialsDialog dialog;
    DialogResponder responder;
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented& presented) {
        if (presented.className == QStringLiteral("ContentCredentialsDialog"))
            emit static_cast<ContentCredentialsDialog*>(view)->titleInfoLabel->infoClicked();
        view->accept();
    });
    dialog.present(nullptr, QStringLiteral("Content Credentials"));
    ASSERT_EQ(responder.presented.size(), 2);
    EXPECT_EQ(responder.presented[1].className, QStringLiteral("C2paInfoDialog"));
    EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("Details"));
    EXPECT_EQ(responder.presented[1].heading, QStringLiteral("Details"));
    EXPECT_EQ(responder.maximumDepth, 2) << "nested in the credentials dialog";
}

// Where the label draws the first character of a text, found with the same layout the label uses.
QPoint positionOf(QLabel* label, const QString& words) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    document.setTextWidth(label->contentsRect().width());
    const QSizeF laidOut = document.size(); // lays the document out
    const int at = document.toPlainText().indexOf(words);
    if (at < 0)
        return QPoint(-1, -1);
    const QTextBlock block = document.findBlock(at);
    const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
    if (!line.isValid())
        return QPoint(-1, -1);
    const double x = line.cursorToX(at - block.position() + 1);
    const double top = (label->contentsRect().height() - laidOut.height()) / 2;
    return QPoint(qRound(x), qRound(top + line.y() + line.height() / 2));
}

TEST(C2paInfo, EachLinkHandsItsKeyToTheLinkOpenerAndQtOpensNothingItself) {
    C2paInfoDialog dialog;
    EXPECT_EQ(dialog.titleLabel->text(), QStringLiteral("Details"));
    EXPECT_FALSE(dialog.textLabel->openExternalLinks());
    EXPECT_EQ(dialog.textLabel->textFormat(), Qt::RichText);
    EXPECT_TRUE(dialog.textLabel->wordWrap());
    EXPECT_EQ(DialogResponder::buttonTexts(&dialog), QStringList{QStringLiteral("OK")});
    dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));

    struct Case {
        const char* words;
        const char* key;
        const char* opened;
    };
    const Case cases[] = {
        {"Content Credentials", "c2pa_main", ScreenTestSetup::c2paMainUrl},
        {"Content Authenticity Initiative", "c2pa_howitworks", ScreenTestSetup::howItWorksUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        UrlCatcher catcher;
        QString activated;
        const auto connection =
            QObject::connect(dialog.textLabel, &QLabel::linkActivated, [&](const QString& link) { activated = link; });
        const QPoint at = positionOf(dialog.textLabel, QString::fromLatin1(c.words));
        ASSERT_GE(at.x(), 0);
        QTest::mouseClick(dialog.textLabel, Qt::LeftButton, Qt::NoModifier, at);
        QObject::disconnect(connection);
        EXPECT_EQ(activated, QString::fromLatin1(c.key));
        ASSERT_EQ(catcher.opened.size(), 1);
        EXPECT_EQ(catcher.opened[0], QUrl(QLatin1String(c.opened)));
    }
}

TEST(C2paInfo, BothLinksAreUnderlinedInTheLinkBlue) {
    C2paInfoDialog dialog;
    const QString text = dialog.textLabel->text();
    EXPECT_EQ(text, QStringLiteral("Click below to learn more about <a href=\"c2pa_main\" style=\"text-decoration:"
                                   "underline; color:#0066CC;\">Content Credentials</a> & the <a href=\"c2pa_howitworks"
                                   "\" style=\"text-decoration:underline; color:#0066CC;\">Content Authenticity "
                                   "Initiative</a>."));
    // As the label renders it: each anchor's characters are blue and underlined.
    QTextDocument document;
    document.setHtml(text);
    int linkCharacters = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isAnchor())
                continue;
            linkCharacters += it.fragment().length();
            EXPECT_TRUE(format.fontUnderline());
            EXPECT_EQ(format.foreground().color(), QColor(QStringLiteral("#0066CC")));
        }
    }
    EXPECT_EQ(linkCharacters, QStringLiteral("Content CredentialsContent Authenticity Initiative").size());
}

TEST(C2paInfo, OkClosesIt) {
    C2paInfoDialog dialog;
    DialogResponder responder;
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented&) {
        DialogResponder::clickButton(view, QStringLiteral("OK"));
    });
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Content Credentials")));
}

} // namespace
