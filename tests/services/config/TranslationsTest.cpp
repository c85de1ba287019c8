/*
 * Checks the translations at two stages against englishTexts, the table of keys and English texts.
 * The first test parses the .ts sources from the source tree; the others load the compiled .qm
 * files from the resources through QTranslator. In both, the context is "AppStrings" and the
 * source text is a key, not an English sentence. The later tests look at the texts themselves:
 * that languages differ, that no English is left over and that each script is the right one.
 */
#include "EnglishTexts.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// These names are inserted into the file names of both the .ts and the .qm files, so a spelling
// must match the files exactly, underscores included.
const char* const languages[] = {"English",
                                 "French",
                                 "German",
                                 "Italian",
                                 "Spanish",
                                 "Russian",
                                 "Japanese",
                                 "Korean",
                                 "Simplified_Chinese",
                                 "Traditional_Chinese"};

// The one key whose text may be empty in a compiled file; the loading test treats it separately.
constexpr const char* continuationKey = "dialog.contentCredentials.errors.rateLimitBodyPart3";

// Collects the markers a text must keep: %p% and a percent sign with one digit. The result is
// sorted because a translation may change their order: "%2 of %1" and "%1: %2" both give %1, %2.
// Repeats are kept, so a marker used twice must be used twice in the translation.
QStringList placeholders(const QString& text) {
    QStringList found;
    auto it = QRegularExpression(QStringLiteral("%p%|%\\d")).globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

// The messages of the "AppStrings" context of a .ts source, key to translation.
QHash<QString, QString> readSource(const QString& path, int* contexts) {
    QHash<QString, QString> messages;
    QFile file(path);
    // On a failed open the count is left untouched. The caller starts it at 0 and expects 1, so a
    // missing file is reported there.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context, source;
    *contexts = 0;
    // Relies on the order within a .ts file: a context's name comes before its messages, and a
    // message's source before its translation. The last name and source read therefore belong to
    // the translation at hand. A parse error also ends the loop, which is why hasError() is
    // checked after it.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            ++*contexts;
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && context == QLatin1String("AppStrings")) {
            // A key that occurs twice overwrites its earlier text, so the size of the hash counts
            // distinct keys.
            messages.insert(source, xml.readElementText());
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

} // namespace

TEST(Translations, EverySourceCarriesEveryKeyWithTheEnglishPlaceholdersAndBlanks) {
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        int contexts = 0;
        const QHash<QString, QString> messages = readSource(
            QStringLiteral(VD_SOURCE_DIR "/resources/translations/translations_%1.ts").arg(QLatin1String(language)),
            &contexts);
        EXPECT_EQ(contexts, 1);
        // Together with the contains() check below this allows no surplus: every key of the table
        // is present and the number is the same, so a source with a leftover key fails.
        EXPECT_EQ(messages.size(), int(std::size(englishTexts)));
        for (const EnglishText& entry : englishTexts) {
            const QString key = QLatin1String(entry.key);
            const QString english = QString::fromUtf8(entry.text);
            ASSERT_TRUE(messages.contains(key)) << entry.key;
            const QString text = messages.value(key);
            EXPECT_EQ(placeholders(text), placeholders(english)) << entry.key;
            // Where the English text is empty a translation may still have one, so the checks for
            // content and outer blanks apply only to the others. A leading or trailing blank must
            // be present in both texts or in neither.
            if (!english.isEmpty()) {
                EXPECT_FALSE(text.trimmed().isEmpty()) << entry.key;
                EXPECT_EQ(text.startsWith(QLatin1Char(' ')), english.startsWith(QLatin1Char(' '))) << entry.key;
                EXPECT_EQ(text.endsWith(QLatin1Char(' ')), english.endsWith(QLatin1Char(' '))) << entry.key;
            }
            // The English source must repeat the table letter for letter, so a text changed in one
            // place has to be changed in the other.
            if (QLatin1String(language) == QLatin1String("English")) {
                EXPECT_EQ(text, english) << entry.key;
            }
        }
    }
}

TEST(Translations, EveryCompiledFileLoadsAndTranslatesEveryKey) {
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/translations/translations_%1.qm").arg(QLatin1String(language))));
        const bool japanese = QLatin1String(language) == QLatin1String("Japanese");
        for (const EnglishText& entry : englishTexts) {
            const QString text = translator.translate("AppStrings", entry.key);
            // The continuation must be filled in Japanese and empty in all other languages,
            // English included. The general checks below would reject the empty text, so the loop
            // moves on.
            if (QLatin1String(entry.key) == QLatin1String(continuationKey)) {
                // Only a language whose sentence goes on after the link has a continuation.
                EXPECT_EQ(text.isEmpty(), !japanese);
                continue;
            }
            EXPECT_FALSE(text.isEmpty()) << entry.key;
            EXPECT_EQ(placeholders(text), placeholders(QString::fromUtf8(entry.text))) << entry.key;
        }
        // QTranslator returns a null string for a key it does not have, so isNull() is the test
        // for a missing entry.
        EXPECT_TRUE(translator.translate("AppStrings", "no.such.key").isNull());
    }
}

TEST(Translations, LanguagesReallyDiffer) {
    QTranslator french, japanese;
    ASSERT_TRUE(french.load(QStringLiteral(":/translations/translations_French.qm")));
    ASSERT_TRUE(japanese.load(QStringLiteral(":/translations/translations_Japanese.qm")));
    EXPECT_EQ(french.translate("AppStrings", "common.cancel"), QStringLiteral("Annuler"));
    EXPECT_EQ(japanese.translate("AppStrings", "common.cancel"), QStringLiteral("キャンセル"));
    // language() reads the code stored inside the compiled file, so this also catches a file built
    // with the wrong language setting.
    EXPECT_EQ(french.language(), QStringLiteral("fr"));
    EXPECT_EQ(japanese.language(), QStringLiteral("ja"));
}

// A text left in English where a translator would have written their own language is a missed translation; only
// names and words the language uses as they are may stay. Languages of another script must show it in every text.
TEST(Translations, NoEnglishIsLeftWhereATranslationBelongs) {
    // These two keys are skipped for every language, so a translation that equals the English is
    // fine and no script is demanded of it.
    const QStringList names = {QStringLiteral("mainWindow.title"),
                               QStringLiteral("dialog.contentCredentials.info.link2Text")};
    const struct {
        const char* language;
        const char* tag;
        // Keys whose translation may equal the English in this language. A listed key may also
        // differ, so an entry grants permission and demands nothing.
        QStringList sameAsEnglish; // besides the names
        // An empty list switches the script check off, as for the languages written in Latin
        // letters. With several scripts, as for Japanese, one character from any of them is
        // enough.
        QList<QChar::Script> scripts;
    } cases[] = {
        {"French",
         "fr",
         {"common.information", "common.ok", "dialog.confirmation.title", "formats.aboutVersion",
          "misc.zoomSliderLabel", "options.profileGroups.mobile", "options.renderingIntents.saturation",
          "panels.thumbnails.imagesLabel", "panels.thumbnailsEmpty.imagesLabel"},
         {}},
        {"German",
         "de",
         {"common.details", "common.information", "common.ok", "formats.aboutVersion", "misc.zoomSliderLabel"},
         {}},
        {"Italian",
         "it",
         {"common.no", "common.ok", "exportProcess.failedFiles.one", "mainWindow.menu.file", "misc.zoomSliderLabel"},
         {}},
        {"Spanish",
         "es",
         {"common.error", "common.no", "misc.zoomSliderLabel", "options.renderingIntents.perceptual"},
         {}},
        {"Russian", "ru", {}, {QChar::Script_Cyrillic}},
        {"Japanese", "ja", {"common.ok"}, {QChar::Script_Hiragana, QChar::Script_Katakana, QChar::Script_Han}},
        {"Korean", "ko", {}, {QChar::Script_Hangul}},
        {"Simplified_Chinese", "zh_CN", {}, {QChar::Script_Han}},
        {"Traditional_Chinese", "zh_TW", {}, {QChar::Script_Han}},
    };
    // Index 0 holds the simplified texts and index 1 the traditional ones; the comparison with
    // "zh_TW" below gives the index as a bool.
    QHash<QString, QString> chinese[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        QTranslator translator;
        ASSERT_TRUE(
            translator.load(QStringLiteral(":/translations/translations_%1.qm").arg(QLatin1String(c.language))));
        EXPECT_EQ(translator.language(), QLatin1String(c.tag));
        for (const EnglishText& entry : englishTexts) {
            const QString key = QLatin1String(entry.key);
            const QString english = QString::fromUtf8(entry.text);
            const QString text = translator.translate("AppStrings", entry.key);
            if (english.isEmpty() || names.contains(key))
                continue;
            // Done before the comparison with English, so both hashes receive the same keys
            // whatever the texts are.
            if (QLatin1String(c.tag).startsWith(QLatin1String("zh")))
                chinese[QLatin1String(c.tag) == QLatin1String("zh_TW")].insert(key, text);
            // An allowed English text must skip the script check: the Japanese "common.ok" may
            // stay as in English and would then have no Japanese character to show.
            if (text == english) {
                EXPECT_TRUE(c.sameAsEnglish.contains(key)) << entry.key << " is still English: " << entry.text;
                continue;
            }
            if (!c.scripts.isEmpty()) {
                // One matching character is enough, because a translated text may also contain
                // Latin names, digits and placeholders.
                const bool inScript =
                    std::any_of(text.begin(), text.end(), [&](QChar ch) { return c.scripts.contains(ch.script()); });
                EXPECT_TRUE(inScript) << entry.key << ": " << text.toStdString();
            }
        }
    }
    // The two Chinese files are two scripts, not one file twice: most texts differ (simplified 设置, traditional 設定).
    int same = 0;
    for (auto it = chinese[0].cbegin(); it != chinese[0].cend(); ++it)
        same += chinese[1].value(it.key()) == it.value();
    EXPECT_LT(same, chinese[0].size() / 4);
}
