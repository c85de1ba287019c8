#pragma once

#include "VT_Location.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

// Static helpers shared by several subsystems: the data-folder layout, file-name rules, built-in profile
// resources, web pages by link key, the red cross of missing files, point-to-pixel conversion and the style
// sheets that give plain Qt widgets the application's look. Nothing here keeps state.
class MiscServices {
public:
    MiscServices() = default;

    // The link keys understood by openBrowserLink; every unit that opens or builds such links uses these.
    static constexpr const char* linkKeyC2paMain = "c2pa_main";
    static constexpr const char* linkKeyC2paHowItWorks = "c2pa_howitworks";
    static constexpr const char* linkKeyRequestSupport = "korvix_requestsupport";

    // Absolute path of a data folder, ending in "/", created (with its parents) on every call. Empty for a
    // value that names no folder. Safe on any thread.
    static QString vistrelLocation(VT_Location location);
    // Absolute path of the root of the data folders, ending in "/"; unlike vistrelLocation it creates nothing.
    static QString dataFolderRoot();

    static bool isValidFileName(const QString& name);
    static QString sanitizeFileName(QString name);
    // SHA-256 over every non-hidden file below the folder (content, then path) and the folder path, in hex.
    static QString hashFolder(const QString& folder);
    static QStringList browse4ImageFiles(QWidget* parent);
    // Writes the bytes to a temporary file beside `path`, puts them on the disk and renames the file over `path`: a
    // reader, a crash or a full disk leaves either the old file or the whole new one, never part of it. False when
    // anything failed, and when `path` is a file that may not be written; `error` then says why.
    static bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
    // The longest beginning of the text, ending between two characters (never inside one, nor inside a letter
    // and its accents), whose UTF-8 form has at most maxBytes bytes: the text itself when it fits.
    static QString truncatedToUtf8Bytes(const QString& text, qsizetype maxBytes);
    // Removes everything inside the folder (hidden entries, sub-folders and symbolic links, the links themselves
    // and never what they point to) and keeps the folder. False when something could not be removed.
    static bool removeFolderContents(const QString& folder);
    // Resource path of a built-in colour space's ICC file; empty for any other name (case matters). Answered from
    // the table of built-in colour spaces (BuiltInSpaces).
    static QString getResourcesID4Profile(QString name);

    static void openBrowserLink(const QString& key);
    static QPixmap createRedXIcon(int size, float from, float to);
    static float getDPIadjustment(float points);

    static void addShadow2Button(QAbstractButton* button);
    static void removeShadowFromButton(QAbstractButton* button);
    static void setButtonTextSizeAdjustSize(QAbstractButton* button, QString text, float padding);

    // Style sheets; each replaces whatever sheet the widget had. Sizes are typographic points.
    static void setButtonStyle(QAbstractButton* button, const QString& selector, const QString& textColor,
                               const QString& backgroundColor, float fontSize, bool border, bool dropShadow);
    static void setPushButtonStyle(QAbstractButton* button, float fontSize, bool border, bool dropShadow, bool filled);
    static void setToolButtonStyle(QAbstractButton* button, float fontSize);
    static void setSimpleWidgetStyle(QWidget* widget, const QString& selector, float fontSize, bool bold);
    static void setLabelWidgetStyle(QLabel* label, float fontSize, bool bold);
    static void setLabelWithIconStyle(QLabel* label, const QString& iconPath, int unused1, int unused2, float fontSize,
                                      bool bold);
    static void setLineEditStyle(QLineEdit* lineEdit, const QString& textColor, const QString& backgroundColor,
                                 float fontSize, bool border, bool rightAligned);
    static void setComboBoxStyle(QComboBox* comboBox, float fontSize, float itemFontSize, bool boldItems);
    static void setSubComboBoxStyle(QComboBox* comboBox, float fontSize, float itemFontSize);
    static void setCkeckBoxStyle(QCheckBox* checkBox, float fontSize);
    static void setSliderStyle(QSlider* slider);

    // "font-size: <pixels>px;" for a point size on the primary screen.
    static QString fontSizeDeclaration(float points);
};
