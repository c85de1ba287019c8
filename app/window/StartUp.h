#pragma once

#include <QByteArray>
#include <QHash>
#include <QPalette>
#include <QString>

#include <optional>

class InstanceGuard;
class QApplication;
class QCoreApplication;
class QTranslator;
class QWidget;

// The steps of start-up that prepare the application before the main window exists: the fixed light palette, the
// interface language chosen from the system locale, the translator, and the tool-tip style sheet. main() runs
// them in order; each is a function of its inputs so that it can be checked without starting the program.
class StartUp {
public:
    StartUp() = delete;

    // The 28 locale keys and the translation-file stem each one names. Built once, on first use.
    static const QHash<QString, QString>& localeTable();
    // The stem of the translation file for a locale name such as "fr_CA": its first two characters are looked up
    // (the three Traditional Chinese regions by their whole name); anything not in the table gives "English".
    static QString languageForLocale(const QString& localeName);

    // White windows and fields, black text, a light grey button face and selection.
    static QPalette applicationPalette();

    // Loads ":/translations/translations_<language>.qm" into a translator owned by the application and installs
    // it; a file that cannot be loaded installs nothing (the texts then read as their keys). Null in that case.
    static QTranslator* installTranslator(QCoreApplication* application, const QString& language);

    // The application style sheet: one rule for tool tips, whose font of 13.33 points is given in pixels at the
    // logical dots per inch of the primary screen (17.7733 px at 96 dpi).
    static QString toolTipStyleSheet(double logicalDotsPerInch);

    // What Qt is told about scaling before the application object exists: the screens' fonts and metrics are laid
    // out in points of 1/72 inch, so the logical dots per inch are 72 (QT_FONT_DPI), and a logical pixel takes as
    // many device pixels as the desktop asks for (its dots per inch over 96) times any factor the user gave Qt
    // (QT_SCALE_FACTOR). A font resolution the user set for Qt is kept, and then nothing is changed. Empty values
    // leave the variable as it is.
    struct Scaling {
        QByteArray fontDpi;
        QByteArray scaleFactor;
    };
    static Scaling scalingFor(double desktopDotsPerInch, const QByteArray& userFontDpi,
                              const QByteArray& userScaleFactor);
    // Reads the desktop's scale and the user's variables and sets the two variables; before QApplication.
    static void prepareScaling();

    // Shows the window over the others, restored when it was minimised, and gives it the focus where the window
    // system allows.
    static void bringToFront(QWidget* window);

    // How a start goes on once the guard has settled who holds the data folder: nothing when this start is the
    // folder's program; else its exit status: 0 when the running program brings its window up, 1 when that program
    // does not answer or is still closing after the bound, or when what stands at the lock's name cannot be a lock
    // (then the dialog names the file to remove). The user is told so in a dialog before this start ends, for it has
    // no other window to say it in.
    static std::optional<int> endForHeldFolder(InstanceGuard& guard, QApplication* application);

    // The Fusion style, the light palette and the interface language of the system locale: what every window of the
    // program is drawn with, set before the first of them exists.
    static void prepareLookAndLanguage(QApplication* application);
};
