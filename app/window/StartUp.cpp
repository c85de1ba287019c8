/*
 * Prepares what must be settled before the main window appears: display scaling, style, palette,
 * language and the case of a data folder already held by another instance. prepareScaling works
 * through environment variables that Qt reads while the application object is constructed, so it
 * has to run before that. prepareLookAndLanguage needs the application object and must come before
 * the first use of the configuration. endForHeldFolder either lets the start go on or returns the
 * exit code, calling prepareLookAndLanguage itself when it has a message to show.
 */
#include "StartUp.h"

#include "AppConfig.h"
#include "DesktopScale.h"
#include "InfoDialog.h"
#include "InstanceGuard.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

// Maps locale names to the language names used in the translation files. The table is built once,
// on the first call, and callers share it by reference.
const QHash<QString, QString>& StartUp::localeTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> entries;
        const struct {
            const char* language;
            QStringList keys;
        } rows[] = {
            {"English", {"en", "en_US", "en_GB"}},
            {"French", {"fr", "fr_FR", "fr_CA"}},
            {"German", {"de", "de_DE", "de_AT", "de_CH"}},
            {"Italian", {"it", "it_IT"}},
            {"Japanese", {"ja", "ja_JP"}},
            {"Korean", {"ko", "ko_KR"}},
            {"Russian", {"ru", "ru_RU"}},
            {"Spanish", {"es", "es_ES", "es_MX", "es_AR"}},
            {"Simplified_Chinese", {"zh", "zh_CN", "zh_SG"}},
            {"Traditional_Chinese", {"zh_TW", "zh_HK", "zh_MO"}},
        };
        for (const auto& row : rows)
            for (const QString& key : row.keys)
                entries.insert(key, QLatin1String(row.language));
        return entries;
    }();
    return table;
}

// "fr_CA" is cut to "fr" and gives French; "zh_SG" is cut to "zh" and gives Simplified_Chinese,
// while "zh_HK" stays whole and gives Traditional_Chinese. A language not in the table, such as
// "pt_BR", falls back to English.
QString StartUp::languageForLocale(const QString& localeName) {
    QString key = localeName.left(2);
    // Only the Traditional Chinese regions are told apart by region; every other locale by its language.
    if (key == QLatin1String("zh") && (localeName == QLatin1String("zh_TW") || localeName == QLatin1String("zh_HK") ||
                                       localeName == QLatin1String("zh_MO")))
        key = localeName;
    return localeTable().value(key, QStringLiteral("English"));
}

QPalette StartUp::applicationPalette() {
    QPalette palette;
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, Qt::white},
        {QPalette::WindowText, Qt::black},
        {QPalette::Base, Qt::white},
        {QPalette::Text, Qt::black},
        {QPalette::Button, QColor(0xF0, 0xF0, 0xF0)},
        {QPalette::ButtonText, Qt::black},
        {QPalette::Highlight, QColor(0xE0, 0xE0, 0xE0)},
        {QPalette::HighlightedText, Qt::black},
    };
    // QPalette::All covers the active, inactive and disabled groups, so a listed role looks the
    // same in each. Roles not listed keep the default palette's colours.
    for (const auto& entry : roles)
        palette.setBrush(QPalette::All, entry.role, entry.color);
    return palette;
}

// Returns null when the language has no loadable file, and the texts then stay as written in the
// source. A loaded translator belongs to the application and must outlive its installation, hence
// the parent.
QTranslator* StartUp::installTranslator(QCoreApplication* application, const QString& language) {
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("translations_%1.qm").arg(language), QStringLiteral(":/translations"))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QString StartUp::toolTipStyleSheet(double logicalDotsPerInch) {
    // Converts 13.33 points to pixels: 13.33 at 72 dots per inch, 17.7733 at 96. Six significant
    // digits keep the float's rounding noise out of the style sheet.
    const float size = float(logicalDotsPerInch * double(13.33f) / 72.0);
    return QStringLiteral("QToolTip {\n"
                          "background-color: #808080;\n"
                          "color: black;\n"
                          "padding: 5px 10px;\n"
                          "border: 0px;\n"
                          "min-height: 20px;\n"
                          "font-weight: 400;\n"
                          "font-size: ") +
           QString::number(size, 'g', 6) + QStringLiteral("px;\n}");
}

void StartUp::bringToFront(QWidget* window) {
    if (!window)
        return;
    // show alone would leave a minimised window minimised. Only that one flag is cleared, so a
    // maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// An empty result means this instance owns the folder and the start goes on. Otherwise the value
// is the exit code: 0 when the running instance was activated, 1 after the user has been shown why
// the program cannot start.
std::optional<int> StartUp::endForHeldFolder(InstanceGuard& guard, QApplication* application) {
    const InstanceGuard::Settled settled = guard.settle();
    switch (settled) {
    case InstanceGuard::Settled::Owner:
        return std::nullopt;
    case InstanceGuard::Settled::Activated:
        return 0;
    case InstanceGuard::Settled::StillClosing:
    case InstanceGuard::Settled::NoAnswer:
    case InstanceGuard::Settled::NotALock:
        break;
    }
    // The running program holds the data folder: nothing here writes in it (the configuration record only reads
    // the installation's settings there).
    prepareLookAndLanguage(application);
    MainWindow::installFont();
    const AppConfig* config = AppConfig::shared();
    QGuiApplication::setWindowIcon(config->appIcon);
    InfoDialog dialog;
    dialog.setStyle(&config->style);
    if (settled == InstanceGuard::Settled::NotALock) {
        // No program is to blame: the user is told which file keeps every start out.
        dialog.setInfo(config->strings.common.error,
                       config->strings.misc.instanceLockUnusable.arg(QDir::toNativeSeparators(guard.unusableLock())));
    } else {
        dialog.setInfo(config->strings.common.warning, config->strings.misc.instanceNotResponding);
    }
    // The program's name in the window's title, as there is no main window to say whose message it is.
    dialog.present(nullptr, config->strings.mainWindow.title);
    return 1;
}

void StartUp::prepareLookAndLanguage(QApplication* application) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(applicationPalette());
    // The translator must be in place before anything builds the configuration record, whose texts are
    // translated once, when it is first asked for.
    installTranslator(application, languageForLocale(QLocale::system().name()));
}

// Works out the variables without touching the environment; an empty field means leave that
// variable alone. A desktop factor of 1.5 and a user factor of 2 give "3".
StartUp::Scaling StartUp::scalingFor(double desktopDotsPerInch, const QByteArray& userFontDpi,
                                     const QByteArray& userScaleFactor) {
    if (!userFontDpi.isEmpty())
        return {};
    bool ok = false;
    double user = userScaleFactor.trimmed().toDouble(&ok);
    // Text that is no number, zero, a negative value and NaN all count as 1, leaving the desktop's
    // factor alone.
    if (!ok || !(user > 0))
        user = 1.0;
    // With the font resolution fixed at 72, Qt derives no factor from the desktop itself: it is given here.
    const double factor = DesktopScale::factorFor(desktopDotsPerInch) * user;
    Scaling scaling;
    scaling.fontDpi = QByteArrayLiteral("72");
    // A product of 1 is still written when the user set a factor: with 0.5 from the desktop and 2
    // from the user, skipping it would leave the 2 in force.
    if (factor != 1.0 || !userScaleFactor.isEmpty())
        scaling.scaleFactor = QByteArray::number(factor, 'g', 6);
    return scaling;
}

void StartUp::prepareScaling() {
    const QByteArray userFontDpi = qgetenv("QT_FONT_DPI");
    // Also makes a second call harmless: the first has set QT_FONT_DPI, so the desktop's factor is
    // not multiplied in again, here or in a child process that inherits the environment.
    if (!userFontDpi.isEmpty())
        return;
    const Scaling scaling = scalingFor(DesktopScale::desktopDotsPerInch(qgetenv("QT_QPA_PLATFORM")), userFontDpi,
                                       qgetenv("QT_SCALE_FACTOR"));
    if (!scaling.fontDpi.isEmpty())
        qputenv("QT_FONT_DPI", scaling.fontDpi);
    if (!scaling.scaleFactor.isEmpty())
        qputenv("QT_SCALE_FACTOR", scaling.scaleFactor);
}
