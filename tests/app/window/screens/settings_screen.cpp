// The settings dialog in a real window, in each of the ten interface languages: the program starts once for each
// language, as the application starts (the language taken from the locale), presents the settings dialog over the
// main window as File > Settings does, saves a screenshot of the dialog as OUT/settings_<language>.png, checks on
// the laid-out dialog that every setting's label stands on one line inside its frame, and cancels.
//
//   settings_screen OUT                      every language, each in a process of its own (the test)
//   settings_screen OUT --locale ja_JP       one language
//   settings_screen OUT --locale en_US --clean-up
//                                            Clean up with 20,000 cached thumbnails: the dialog while it deletes them
//                                            (settings_cleaning_<language>.png) and the notice after
//                                            (settings_cleared_<language>.png)
#include "AppConfig.h"
#include "Global.h"
#include "InfoLabel.h"
#include "KXLabel.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "SettingsDialog.h"
#include "StartUp.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// A locale of each interface language.
const char* const locales[] = {"en_US", "fr_FR", "de_DE", "it_IT", "es_ES",
                               "ru_RU", "ja_JP", "ko_KR", "zh_CN", "zh_TW"};

int failures = 0;

void check(bool condition, const QString& what) {
    std::printf("%s %s\n", condition ? "ok  " : "FAIL", qPrintable(what));
    if (!condition)
        ++failures;
}

QString option(const QStringList& arguments, const QString& name) {
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// Every label of an information label on one line, inside the information label.
void checkLabels(KXView* view, const QString& language) {
    if (auto* info = qobject_cast<InfoLabel*>(view)) {
        const KXLabel* label = info->label;
        const QFontMetricsF metrics(label->font());
        const QRectF painted =
            metrics.boundingRect(QRectF(label->rect()), Qt::AlignLeft | Qt::TextWordWrap, label->text());
        check(painted.height() < 1.5 * metrics.lineSpacing() &&
                  QRectF(info->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(label->frame),
              language + QStringLiteral(": \"") + label->text() + QStringLiteral("\" on one line, whole"));
    }
    for (KXView* child : view->subviews)
        checkLabels(child, language);
}

// The window's picture of the modal dialog on top, saved as OUT/<name>_<language>.png.
void screenshot(const QString& out, const QString& name, const QString& language) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog)
        return;
    const QString file = out + QStringLiteral("/%1_%2.png").arg(name, language);
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(dialog->frameGeometry()).save(file);
    std::printf("screenshot %s\n", qPrintable(file));
}

// Clean up with a photographer's thumbnails in the cache: the dialog goes on answering while they are deleted, its
// Clean up greyed, and the notice comes once they are gone.
void cleanUp(SettingsDialog& settings, const QString& out, const QString& language) {
    const QString folder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    const QByteArray bytes(20 * 1024, 'j');
    for (int i = 0; i < 20000; ++i) {
        QFile file(folder + QStringLiteral("%1.JPG").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    ::sync();
    QWidget* dialog = QApplication::activeModalWidget();
    settings.clearAllCache();
    QTest::qWait(300);
    check(QApplication::activeModalWidget() == dialog,
          language + QStringLiteral(": the dialog answers while it cleans"));
    screenshot(out, QStringLiteral("settings_cleaning"), language);
    // The notice runs a modal loop of its own: it is looked for, pictured and closed from a timer.
    bool notified = false;
    QTimer poll;
    poll.setInterval(300);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* notice = QApplication::activeModalWidget();
        if (notified || !notice || notice == dialog)
            return;
        notified = true;
        screenshot(out, QStringLiteral("settings_cleared"), language);
        check(QDir(folder).entryList(QDir::Files).isEmpty(), language + QStringLiteral(": every thumbnail went"));
        notice->close();
    });
    poll.start();
    (void)QTest::qWaitFor([&] { return notified && QApplication::activeModalWidget() == dialog; }, 60000);
    check(notified, language + QStringLiteral(": the notice comes"));
}

int showSettings(const QString& out, bool withCleanUp) {
    Global::shared()->initialize();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    const QString language = StartUp::languageForLocale(QLocale::system().name());
    StartUp::installTranslator(qApp, language);
    MainWindow window;
    QGuiApplication::setWindowIcon(AppConfig::shared()->appIcon);
    qApp->setStyleSheet(StartUp::toolTipStyleSheet(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    window.move(0, 0);
    window.show();
    check(QTest::qWaitForWindowExposed(&window), language + QStringLiteral(": the window is exposed"));

    // Presented over the window as File > Settings presents it.
    SettingsDialog settings;
    bool seen = false;
    QTimer::singleShot(800, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        seen = dialog && dialog->isVisible() && dialog->findChildren<QWidget*>().contains(settings.backingWidget);
        if (seen) {
            const QString file = out + QStringLiteral("/settings_%1.png").arg(language);
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(dialog->frameGeometry()).save(file);
            std::printf("screenshot %s\n", qPrintable(file));
            checkLabels(&settings, language);
            if (withCleanUp)
                cleanUp(settings, out, language);
        }
        settings.cancelAndRestore();
    });
    settings.present(&window, AppConfig::shared()->strings.common.settings);
    check(seen, language + QStringLiteral(": the settings dialog opened over the window"));
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString out = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(".");
    const QString locale = option(arguments, QStringLiteral("--locale"));
    if (locale.isEmpty()) {
        QDir().mkpath(out);
        int failed = 0;
        for (const char* name : locales) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(name) + QStringLiteral(".UTF-8"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(arguments.at(0), {out, QStringLiteral("--locale"), QLatin1String(name)});
            const bool ok =
                child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            std::printf("%s %s\n", ok ? "ok  " : "FAIL", name);
            failed += ok ? 0 : 1;
        }
        std::printf("%s\n", failed ? "FAILED" : "PASSED");
        return failed ? 1 : 0;
    }
    TestEnvironment::prepare(); // a private data tree, removed at exit
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
    QApplication app(argc, argv);
    return showSettings(out, arguments.contains(QStringLiteral("--clean-up"))) ? 1 : 0;
}
