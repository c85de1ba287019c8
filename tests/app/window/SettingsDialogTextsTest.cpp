// The settings dialog laid out as it is presented, in each of the ten interface languages: every label and button
// shows its whole text inside its own frame and inside every view around it, and a label breaks its text only
// where the dialog has no room for it on one line.
#include "AppConfig.h"
#include "InfoLabel.h"
#include "KXButton.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "SettingsDialog.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The interface languages: the compiled-in translations, by name.
QStringList languages() {
    QStringList names;
    for (const QString& file : QDir(QStringLiteral(":/translations")).entryList({QStringLiteral("translations_*.qm")}))
        names.append(file.mid(13, file.size() - 16));
    return names;
}

// The interface texts in one language while it lives, read anew as start-up reads them; English again after.
class Language {
public:
    explicit Language(const QString& name) {
        m_loaded = m_translator.load(QStringLiteral(":/translations/translations_%1.qm").arg(name));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
        AppConfig::shared()->strings = AppStrings();
    }
    ~Language() {
        QCoreApplication::removeTranslator(&m_translator);
        AppConfig::shared()->strings = AppStrings();
    }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

void layOut(KXView* view) {
    view->layoutIfNeeded();
    for (KXView* child : view->subviews)
        layOut(child);
}

// The whole width of a text laid out on one line, as painting lays it out.
double lineWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).boundingRect(QRectF(), Qt::AlignLeft | Qt::TextSingleLine, text).width();
}

class TextsCheck {
public:
    TextsCheck(const QString& language, const SettingsDialog& dialog)
        : m_language(language)
        , m_contentWidth(dialog.contentStack->frame.width()) {}

    void check(KXView* view, const std::vector<const KXView*>& around) {
        if (auto* label = qobject_cast<KXLabel*>(view))
            checkLabel(*label, around);
        else if (auto* button = qobject_cast<KXButton*>(view); button && !button->text().isEmpty())
            checkButton(*button, around);
        std::vector<const KXView*> inner = around;
        inner.push_back(view);
        for (KXView* child : view->subviews)
            check(child, inner);
    }
    int labels = 0;

private:
    std::string where(const QString& text) const {
        return (m_language + QStringLiteral(": \"") + text + QLatin1Char('"')).toStdString();
    }

    // The view's frame lies within each view around it: a widget shows nothing outside its parent.
    void checkInside(const KXView& view, const std::vector<const KXView*>& around, const QString& text) const {
        const KXView* child = &view;
        for (auto it = around.rbegin(); it != around.rend(); child = *it, ++it) {
            const QRectF room = QRectF((*it)->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
            EXPECT_TRUE(room.contains(child->frame))
                << where(text) << ": " << child->metaObject()->className() << " at " << child->frame.x() << ","
                << child->frame.y() << " " << child->frame.width() << "x" << child->frame.height() << " outside its "
                << (*it)->metaObject()->className() << " of " << room.width() << "x" << room.height();
        }
    }

    void checkLabel(const KXLabel& label, const std::vector<const KXView*>& around) {
        ++labels;
        const QString text = label.text();
        const QFontMetricsF metrics(label.font());
        const QRectF r(label.rect());
        const bool wraps = label.lineBreakMode() == KXLabel::WordWrap;
        const QRectF painted =
            metrics.boundingRect(r, Qt::AlignLeft | (wraps ? Qt::TextWordWrap : Qt::TextSingleLine), text);
        const bool oneLine = painted.height() < 1.5 * metrics.lineSpacing();
        EXPECT_LE(painted.width(), r.width() + 0.01) << where(text);
        EXPECT_LE(painted.height(), r.height() + 0.5) << where(text) << ": clipped below";
        // The room a label of the dialog has on one line: the content's width, less the information button.
        const bool inInfoLabel = !around.empty() && qobject_cast<const InfoLabel*>(around.back());
        const double room = m_contentWidth - (inInfoLabel ? InfoLabel::buttonSide + InfoLabel::gap : 0);
        if (lineWidth(label.font(), text) <= room) {
            EXPECT_TRUE(oneLine) << where(text) << ": broken although it fits the dialog's width";
        }
        checkInside(label, around, text);
    }

    void checkButton(const KXButton& button, const std::vector<const KXView*>& around) const {
        QFont bold = button.backingWidget->font();
        bold.setWeight(QFont::Bold);
        EXPECT_LE(lineWidth(bold, button.text()), button.frame.width()) << where(button.text());
        checkInside(button, around, button.text());
    }

    const QString m_language;
    const double m_contentWidth;
};

} // namespace

TEST(SettingsDialogTexts, FitInEveryLanguage) {
    WindowTest::services();
    const QStringList names = languages();
    EXPECT_EQ(names.size(), 10) << qPrintable(names.join(' '));
    for (const QString& name : names) {
        const Language language(name);
        ASSERT_TRUE(language.loaded()) << qPrintable(name);
        SettingsDialog dialog;
        dialog.setFrame(QRectF(QPointF(0, 0), dialog.getEffectiveOptimalSize()));
        layOut(&dialog);
        TextsCheck texts(name, dialog);
        texts.check(&dialog, {});
        EXPECT_EQ(texts.labels, 4) << qPrintable(name) << ": the title and the three settings' labels";
    }
    EXPECT_EQ(AppConfig::shared()->strings.dialog.settings.backgroundLabel, QStringLiteral("Background"));
}
