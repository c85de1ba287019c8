/*
 * Checks the program-wide configuration: its English texts, the translated copy of the toolkit
 * style, fixed sizes and names, and values from the installation settings. AppConfig takes its
 * texts when it is built and hands out the same instance afterwards, so a translator installed
 * later does not change them. An AppStrings built directly takes its texts from the translators
 * installed at that moment. The tests share the application's translators, so a test that installs
 * or removes one restores the earlier state before it ends.
 */
#include "AppConfig.h"

#include "EnglishTexts.h"
#include "ServicesTestSetup.h"

#include <QCoreApplication>
#include <QThread>
#include <QTranslator>

#include <gtest/gtest.h>

#include <vector>

TEST(AppConfig, EnglishTextsAndTheTranslatedStyleCopy) {
    const AppConfig* config = AppConfig::shared();
    EXPECT_EQ(config, AppConfig::shared());
    EXPECT_EQ(config->strings.common.cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(config->strings.mainWindow.title, QStringLiteral("Vistrel Duru"));
    EXPECT_EQ(config->strings.dialog.contentCredentials.errors.rateLimitBodyPart2,
              QStringLiteral("For more signings, contact "));
    // The English sentence ends with the link, so the text after it is empty; in Japanese the
    // sentence goes on.
    EXPECT_TRUE(config->strings.dialog.contentCredentials.errors.rateLimitBodyPart3.isEmpty());
    // Two keys with the same English text are separate members.
    EXPECT_EQ(config->strings.panels.thumbnails.imagesLabel, QStringLiteral("Images"));
    EXPECT_EQ(config->strings.panels.thumbnailsEmpty.imagesLabel, QStringLiteral("Images"));
    // Equal texts would also come from one shared member, so the addresses are compared.
    EXPECT_NE(&config->strings.panels.thumbnails.imagesLabel, &config->strings.panels.thumbnailsEmpty.imagesLabel);

    EXPECT_EQ(config->style.okText, QStringLiteral("OK"));
    EXPECT_EQ(config->style.cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(config->style.colorPickerTitle, QStringLiteral("Select Color"));
    EXPECT_EQ(config->style.progressFormat, QStringLiteral("Total Progress: %p%"));
    EXPECT_EQ(config->style.placeholderText, QStringLiteral("Enter text here..."));
    EXPECT_EQ(config->style.colorModeNames, KXStyle::defaultStyle()->colorModeNames);
    // The toolkit's own default style keeps its English defaults.
    EXPECT_EQ(KXStyle::defaultStyle()->progressFormat, QStringLiteral("%p%"));
    EXPECT_EQ(KXStyle::defaultStyle()->okText, QStringLiteral("OK"));
}

TEST(AppConfig, EveryMemberHoldsTheEnglishTextOfItsKeyInOrder) {
    // The members are QStrings laid out in key order, group after group: walk them as an array.
    const AppStrings& strings = AppConfig::shared()->strings;
    // Equal sizes leave no room for padding or extra fields, so the walk below stays inside the
    // object. If the count falls out of step with the members, the build stops here.
    static_assert(sizeof(AppStrings) == AppStrings::count * sizeof(QString));
    const QString* member = reinterpret_cast<const QString*>(&strings);
    for (int i = 0; i < AppStrings::count; ++i) {
        const QString expected = QString::fromUtf8(englishTexts[i].text);
        if (QLatin1String(englishTexts[i].key).endsWith(QLatin1String("rateLimitLink")))
            continue; // the installation's support address, below
        // The position ties a member to its key: if two members were declared in swapped order,
        // both positions would show the other's text.
        EXPECT_EQ(member[i], expected) << englishTexts[i].key;
    }
}

TEST(AppConfig, ConstantsAndInstallationValues) {
    const AppConfig* config = AppConfig::shared();
    EXPECT_EQ(config->companyName, QStringLiteral("Korvix"));
    EXPECT_EQ(config->productName, QStringLiteral("Vistrel Duru"));
    EXPECT_EQ(config->version, QStringLiteral("1.0.0"));
    EXPECT_FALSE(config->appIcon.isNull());
    // A QIcon made from a file name is not null even when the file cannot be loaded, so a pixmap
    // is drawn as well.
    EXPECT_FALSE(config->appIcon.pixmap(64, 64).isNull());
    EXPECT_EQ(config->serviceBaseUrl, QLatin1String(ServicesTestSetup::serviceUrl));
    EXPECT_EQ(config->publicCertPath, QStringLiteral("/api/public-cert-chain"));
    EXPECT_EQ(config->signPath, QStringLiteral("/api/sign/"));
    // The link text of the rate-limit message is the configured support site.
    EXPECT_EQ(config->strings.dialog.contentCredentials.errors.rateLimitLink, QStringLiteral("support.test.invalid"));

    EXPECT_EQ(config->defaultWindowSize, QSize(1280, 768));
    EXPECT_EQ(config->minimumWindowSize, QSize(1280, 768));
    // The order here must match the numbers below, for example areaGap with 18 and
    // rightColumnWidth with 350.
    const std::vector<int> metrics{config->outerMargin,
                                   config->areaGap,
                                   config->rightColumnWidth,
                                   config->thumbnailStripHeight,
                                   config->scrollButtonWidth,
                                   config->cieGraphHeight,
                                   config->separatorThickness,
                                   config->separatorMargin,
                                   config->panelPadding,
                                   config->panelSpacing,
                                   config->dropdownPopupMaxHeight,
                                   config->dropdownPopupMaxWidth,
                                   config->badgeIconSize,
                                   config->badgeIconMargin};
    EXPECT_EQ(metrics, (std::vector<int>{10, 18, 350, 180, 20, 380, 2, 10, 10, 10, 600, 600, 20, 10}));
}

TEST(AppConfig, ATranslatorInstalledLaterChangesNothing) {
    const AppConfig* config = AppConfig::shared();
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral(":/translations/translations_Japanese.qm")));
    QCoreApplication::installTranslator(&japanese);
    // Qt asks the translator installed last first. This proves that the Japanese one is active;
    // otherwise the unchanged texts below would show nothing.
    EXPECT_EQ(QCoreApplication::translate("AppStrings", "common.cancel"), QStringLiteral("キャンセル"));
    EXPECT_EQ(AppConfig::shared(), config);
    EXPECT_EQ(AppConfig::shared()->strings.common.cancel, QStringLiteral("Cancel"));
    QCoreApplication::removeTranslator(&japanese);
}

TEST(AppStrings, JapaneseContinuesTheRateLimitSentenceAndMissingTextsShowTheirKeys) {
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral(":/translations/translations_Japanese.qm")));
    QCoreApplication::installTranslator(&japanese);
    // The texts are taken here, while the Japanese translator is installed. The checks come after
    // its removal, so they also show that the object keeps what it took.
    const AppStrings inJapanese;
    QCoreApplication::removeTranslator(&japanese);
    EXPECT_FALSE(inJapanese.dialog.contentCredentials.errors.rateLimitBodyPart3.isEmpty());
    EXPECT_EQ(inJapanese.common.cancel, QStringLiteral("キャンセル"));

    // With no translator at all each text is its key, but for the optional continuation, which stays empty.
    QCoreApplication::removeTranslator(&ServicesTestSetup::englishTranslator());
    const AppStrings untranslated;
    // Put back at once, because an AppStrings built later needs it; untranslated keeps the texts
    // it took when it was built.
    QCoreApplication::installTranslator(&ServicesTestSetup::englishTranslator());
    EXPECT_EQ(untranslated.mainWindow.title, QStringLiteral("mainWindow.title"));
    EXPECT_EQ(untranslated.dialog.contentCredentials.errors.rateLimitLink,
              QStringLiteral("dialog.contentCredentials.errors.rateLimitLink"));
    EXPECT_TRUE(untranslated.dialog.contentCredentials.errors.rateLimitBodyPart3.isEmpty());
    // A new object gets English again, so the translator is back for whatever runs next.
    EXPECT_EQ(AppStrings().mainWindow.title, QStringLiteral("Vistrel Duru"));
}
