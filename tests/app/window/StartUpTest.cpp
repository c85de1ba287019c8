#include "StartUp.h"
#include "AppConfig.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(StartUp, LocaleNamesPickTheirLanguage) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"de_CH", "German"},
        {"de_LU", "German"}, // through "de", not in the table by region
        {"es_AR", "Spanish"},
        {"fr_CA", "French"},
        {"en_AU", "English"},
        {"ja_JP", "Japanese"},
        {"ko_KR", "Korean"},
        {"ru_UA", "Russian"},
        {"it_CH", "Italian"},
        {"zh_CN", "Simplified_Chinese"},
        {"zh_SG", "Simplified_Chinese"},
        {"zh_TW", "Traditional_Chinese"},
        {"zh_HK", "Traditional_Chinese"},
        {"zh_MO", "Traditional_Chinese"},
        {"zh", "Simplified_Chinese"},
        {"pt_BR", "English"}, // a language outside the table
        {"nl_NL", "English"},
        {"C", "English"}, // Qt's neutral locale
        {"", "English"},
        {"ZH_TW", "English"}, // the lookup is case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartUp::languageForLocale(QLatin1String(c.locale)), QLatin1String(c.language)) << c.locale;
}

TEST(StartUp, TheLocaleTableHasTwentyEightKeysForTenLanguages) {
    const QHash<QString, QString>& table = StartUp::localeTable();
    EXPECT_EQ(table.size(), 28);
    const QList<QString> languages = table.values();
    EXPECT_EQ(QSet<QString>(languages.begin(), languages.end()).size(), 10);
    EXPECT_EQ(table.value(QStringLiteral("de_AT")), QStringLiteral("German"));
    EXPECT_EQ(table.value(QStringLiteral("es_MX")), QStringLiteral("Spanish"));
    EXPECT_EQ(table.value(QStringLiteral("en_GB")), QStringLiteral("English"));
    EXPECT_EQ(&table, &StartUp::localeTable()) << "built once";
}

TEST(StartUp, EveryLanguageOfTheTableHasItsTranslationFile) {
    // The texts of this process are already translated (English): installing another language for a moment
    // changes nothing of them.
    const QString before = AppConfig::shared()->strings.common.cancel;
    const QList<QString> languages = StartUp::localeTable().values();
    for (const QString& language : QSet<QString>(languages.begin(), languages.end())) {
        QTranslator* translator = StartUp::installTranslator(QCoreApplication::instance(), language);
        ASSERT_NE(translator, nullptr) << qPrintable(language);
        EXPECT_EQ(translator->parent(), QCoreApplication::instance());
        EXPECT_FALSE(translator->translate("AppStrings", "common.cancel").isEmpty()) << qPrintable(language);
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_EQ(StartUp::installTranslator(QCoreApplication::instance(), QStringLiteral("Klingon")), nullptr);
    EXPECT_EQ(AppConfig::shared()->strings.common.cancel, before);
}

TEST(StartUp, TheGermanAndJapaneseFilesTranslateTheMenus) {
    const struct {
        const char* language;
        const char* file;
    } cases[] = {{"German", "Datei"}, {"Japanese", "\u30D5\u30A1\u30A4\u30EB"}};
    for (const auto& c : cases) {
        QTranslator* translator = StartUp::installTranslator(QCoreApplication::instance(), QLatin1String(c.language));
        ASSERT_NE(translator, nullptr);
        EXPECT_EQ(translator->translate("AppStrings", "mainWindow.menu.file"), QString::fromUtf8(c.file));
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

TEST(StartUp, TheToolTipFontFollowsTheScreensDotsPerInch) {
    const struct {
        double dpi;
        const char* declaration;
    } cases[] = {{72, "font-size: 13.33px;"}, {96, "font-size: 17.7733px;"}, {144, "font-size: 26.66px;"}};
    for (const auto& c : cases)
        EXPECT_TRUE(StartUp::toolTipStyleSheet(c.dpi).contains(QLatin1String(c.declaration)))
            << c.dpi << qPrintable(StartUp::toolTipStyleSheet(c.dpi));
    EXPECT_EQ(StartUp::toolTipStyleSheet(96), QStringLiteral("QToolTip {\n"
                                                             "background-color: #808080;\n"
                                                             "color: black;\n"
                                                             "padding: 5px 10px;\n"
                                                             "border: 0px;\n"
                                                             "min-height: 20px;\n"
                                                             "font-weight: 400;\n"
                                                             "font-size: 17.7733px;\n"
                                                             "}"));
}

TEST(StartUp, ThePaletteIsLightInEveryColourGroup) {
    const QPalette palette = StartUp::applicationPalette();
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } cases[] = {
        {QPalette::Window, Qt::white},
        {QPalette::WindowText, Qt::black},
        {QPalette::Base, Qt::white},
        {QPalette::Text, Qt::black},
        {QPalette::Button, QColor("#F0F0F0")},
        {QPalette::ButtonText, Qt::black},
        {QPalette::Highlight, QColor("#E0E0E0")},
        {QPalette::HighlightedText, Qt::black},
    };
    for (const auto& c : cases)
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(palette.color(group, c.role), c.color) << int(c.role) << " in group " << int(group);
}

// Fonts stay at 72 logical dots per inch; the desktop's scale and the user's own factor become the device pixel
// ratio.
TEST(StartUp, TheDesktopsScaleBecomesTheDevicePixelRatioWithFontsAt72Dpi) {
    const struct {
        double desktopDpi;
        const char* userFontDpi;
        const char* userScaleFactor;
        const char* fontDpi;
        const char* scaleFactor;
    } cases[] = {
        {0, "", "", "72", ""},                                   // no desktop value: 100 %
        {96, "", "", "72", ""},                                  // 100 %
        {120, "", "", "72", "1.25"},                             // 125 %
        {144, "", "", "72", "1.5"},                              // 150 %
        {192, "", "", "72", "2"},                                // 200 %
        {72, "", "", "72", ""},                                  // below 100 % draws at 100 %
        {0, "", "2", "72", "2"},                                 // the user's factor alone
        {192, "", "2", "72", "4"},                               // both multiply, as Qt multiplies them
        {144, "", "junk", "72", "1.5"}, {192, "96", "", "", ""}, // the user's font resolution: nothing changed
    };
    for (const auto& c : cases) {
        const StartUp::Scaling scaling = StartUp::scalingFor(c.desktopDpi, c.userFontDpi, c.userScaleFactor);
        EXPECT_EQ(scaling.fontDpi, QByteArray(c.fontDpi)) << c.desktopDpi << " " << c.userScaleFactor;
        EXPECT_EQ(scaling.scaleFactor, QByteArray(c.scaleFactor)) << c.desktopDpi << " " << c.userScaleFactor;
    }
}
