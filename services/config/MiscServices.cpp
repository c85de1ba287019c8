#include "MiscServices.h"

#include "BuiltInSpaces.h"
#include "InstallationConfig.h"
#include "writing/StagedFile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* subFolder(int location) {
    switch (location) {
    case VT_LibrawCache:
        return "librawcache/";
    case VT_ImageThumbnails:
        return "cache/image_thumbnails/";
    case VT_Cache:
        return "cache/";
    case VT_Images:
        return "cache/images/";
    case VT_Profiles:
        return "cache/profiles/";
    case VT_Export:
        return "cache/export/";
    case VT_Collections:
        return "collections/";
    case VT_Config:
        return "config/";
    default:
        return nullptr;
    }
}

// The characters no file name may hold: those reserved by common file systems and every control character.
const QRegularExpression& forbiddenCharacters() {
    static const QRegularExpression expression(QStringLiteral("[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]"));
    return expression;
}

const QSet<QString>& reservedDeviceNames() {
    static const QSet<QString> names = [] {
        QSet<QString> set{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            set.insert(QStringLiteral("COM%1").arg(i));
            set.insert(QStringLiteral("LPT%1").arg(i));
        }
        return set;
    }();
    return names;
}

QString weight(bool bold) {
    return bold ? QStringLiteral("font-weight: 700;") : QStringLiteral("font-weight: 300;");
}

QString rule(const QString& selector, const QStringList& declarations) {
    return selector + QStringLiteral(" { ") + declarations.join(QLatin1Char(' ')) + QStringLiteral(" }\n");
}

constexpr const char* accentRed = "#D7172F";

// The config folder holds the installation's secrets and the user's settings and catalogue: it is made readable
// by its owner alone, atomically (mkdir with the mode, not a chmod after it), and an older one of this user's that
// others could list or read is closed the same way. Nothing is changed in a folder another user owns.
void makeOwnerOnlyFolder(const QString& path) {
    QString folder = path;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0 || errno != EEXIST)
        return;
    struct stat status {};
    if (::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0)
        ::chmod(name.constData(), 0700);
}

} // namespace

QString MiscServices::vistrelLocation(VT_Location location) {
    const char* folder = subFolder(location);
    if (!folder)
        return QString();
    const QString path = dataFolderRoot() + QLatin1String(folder);
    if (location == VT_Config) {
        makeOwnerOnlyFolder(path);
        return path;
    }
    // mkpath succeeds when the folder exists, also when another thread made it a moment ago.
    QDir().mkpath(path);
    return path;
}

QString MiscServices::dataFolderRoot() {
    // Up one folder by the path alone: QDir::cdUp refuses while the location does not exist yet (the first run on
    // a new account), which gave that run a root inside the location and every later call another one.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QFileInfo(QDir::cleanPath(location)).absolutePath() + QStringLiteral("/Korvix/Vistrel/");
}

bool MiscServices::isValidFileName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.contains(forbiddenCharacters()))
        return false;
    // "." and ".." are not names of a file: they would name the folder itself or leave it.
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return false;
    return !reservedDeviceNames().contains(QFileInfo(trimmed).completeBaseName().toUpper());
}

QString MiscServices::sanitizeFileName(QString name) {
    name.replace(forbiddenCharacters(), QStringLiteral("_"));
    name = name.trimmed();
    // "." and ".." would point at the folder itself or out of it, not at a file in it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("default");
    return name;
}

QString MiscServices::hashFolder(const QString& folder) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        hash.addData(&file);
        hash.addData(path.toUtf8());
    }
    hash.addData(folder.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QStringList MiscServices::browse4ImageFiles(QWidget* parent) {
    QFileDialog dialog(parent, QString(), QString(), QStringLiteral("Images (*.*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() == QDialog::Accepted)
        return dialog.selectedFiles();
    return QStringList();
}

bool MiscServices::writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const auto failed = [&](const char* reason) {
        if (error)
            *error = QString::fromLatin1(reason) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    // A file the user made read-only is left as it is, as it would be by writing it in place.
    const QFileInfo existing(path);
    if (existing.exists() && existing.isFile() && !existing.isWritable()) {
        errno = EACCES;
        return failed("the file may not be written");
    }
    StagedFile staged(path);
    if (staged.temporaryPath().isEmpty()) {
        errno = ENOENT;
        return failed("its folder does not exist");
    }
    if (!staged.write(bytes))
        return failed("the new file could not be written");
    if (!staged.commit())
        return failed("the new file could not take the old one's place");
    return true;
}

QString MiscServices::truncatedToUtf8Bytes(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    qsizetype bytes = 0;
    for (qsizetype start = 0, end = boundaries.toNextBoundary(); end > 0;
         start = end, end = boundaries.toNextBoundary()) {
        bytes += QStringView(text).mid(start, end - start).toUtf8().size();
        if (bytes > maxBytes)
            break;
        fits = end;
    }
    return text.left(fits);
}

bool MiscServices::removeFolderContents(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return true;
    bool removed = true;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink())
            removed = QDir(path).removeRecursively() && removed;
        else
            removed = QFile::remove(path) && removed;
    }
    return removed;
}

QString MiscServices::getResourcesID4Profile(QString name) {
    const BuiltInSpace* space = BuiltInSpaces::byName(name, false);
    return space ? BuiltInSpaces::resourcePath(*space) : QString();
}

void MiscServices::openBrowserLink(const QString& key) {
    static const QHash<QString, QString> addresses = [] {
        QHash<QString, QString> table;
        for (const char* linkKey : {linkKeyC2paMain, linkKeyC2paHowItWorks, linkKeyRequestSupport}) {
            const QString name = QLatin1String(linkKey);
            table.insert(name, InstallationConfig::shared().pageAddress(name));
        }
        return table;
    }();
    const auto it = addresses.constFind(key);
    if (it == addresses.constEnd()) {
        qWarning() << "Unknown link key:" << key;
        return;
    }
    if (it.value().isEmpty()) {
        qWarning().noquote() << "No web address is configured for the link key" << key;
        return;
    }
    QDesktopServices::openUrl(QUrl(it.value(), QUrl::TolerantMode));
}

QPixmap MiscServices::createRedXIcon(int size, float from, float to) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    const int a = static_cast<int>(from * size);
    const int b = static_cast<int>(to * size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(QStringLiteral("#A61121")), 1));
    painter.drawLine(a, a, b, b);
    painter.drawLine(a, b, b, a);
    return pixmap;
}

float MiscServices::getDPIadjustment(float points) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 72.0;
    return static_cast<float>(points * dpi / 72.0);
}

void MiscServices::addShadow2Button(QAbstractButton* button) {
    auto* effect = new QGraphicsDropShadowEffect(button);
    effect->setBlurRadius(30);
    effect->setOffset(2, 2);
    effect->setColor(QColor(0, 0, 0, 60));
    button->setGraphicsEffect(effect); // deletes an effect the button had
}

void MiscServices::removeShadowFromButton(QAbstractButton* button) {
    button->setGraphicsEffect(nullptr);
}

void MiscServices::setButtonTextSizeAdjustSize(QAbstractButton* button, QString text, float padding) {
    button->setText(text);
    const int advance = button->fontMetrics().horizontalAdvance(text);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    const QSize contents(static_cast<int>(advance + 2 * padding), 0);
    const int width = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button).width();
    if (button->width() < width) {
        const int height = button->height();
        button->setFixedWidth(width);
        button->setMinimumHeight(height);
        button->setMaximumHeight(height);
    }
}

QString MiscServices::fontSizeDeclaration(float points) {
    return QStringLiteral("font-size: ") + QString::number(getDPIadjustment(points), 'g', 6) + QStringLiteral("px;");
}

void MiscServices::setButtonStyle(QAbstractButton* button, const QString& selector, const QString& textColor,
                                  const QString& backgroundColor, float fontSize, bool border, bool dropShadow) {
    const QString borderWidth = border ? QStringLiteral("1px") : QStringLiteral("0px");
    QString sheet = rule(selector, {QStringLiteral("background-color: %1;").arg(backgroundColor),
                                    QStringLiteral("color: %1;").arg(textColor), QStringLiteral("font-weight: 700;"),
                                    QStringLiteral("border: %1 solid %2;").arg(borderWidth, textColor),
                                    fontSizeDeclaration(fontSize)});
    sheet += rule(selector + QStringLiteral(":pressed"), {QStringLiteral("background-color: lightgray;")});
    sheet += rule(selector + QStringLiteral(":disabled"),
                  {QStringLiteral("color: gray;"), QStringLiteral("background-color: #f0f0f0;"),
                   QStringLiteral("border: 1px solid #ccc;")});
    button->setStyleSheet(sheet);
    if (dropShadow)
        addShadow2Button(button);
}

void MiscServices::setPushButtonStyle(QAbstractButton* button, float fontSize, bool border, bool dropShadow,
                                      bool filled) {
    const QString red = QLatin1String(accentRed);
    const QString white = QStringLiteral("white");
    setButtonStyle(button, QStringLiteral("QPushButton"), filled ? white : red, filled ? red : white, fontSize, border,
                   dropShadow);
}

void MiscServices::setToolButtonStyle(QAbstractButton* button, float fontSize) {
    setButtonStyle(button, QStringLiteral("QToolButton"), QStringLiteral("black"), QStringLiteral("white"), fontSize,
                   false, false);
}

void MiscServices::setSimpleWidgetStyle(QWidget* widget, const QString& selector, float fontSize, bool bold) {
    widget->setStyleSheet(
        rule(selector, {weight(bold), fontSizeDeclaration(fontSize), QStringLiteral("color: black;")}));
}

void MiscServices::setLabelWidgetStyle(QLabel* label, float fontSize, bool bold) {
    setSimpleWidgetStyle(label, QStringLiteral("QLabel"), fontSize, bold);
}

void MiscServices::setLabelWithIconStyle(QLabel* label, const QString& iconPath, int, int, float fontSize, bool bold) {
    label->setStyleSheet(
        rule(QStringLiteral("QLabel"),
             {weight(bold), fontSizeDeclaration(fontSize), QStringLiteral("color: black;"),
              QStringLiteral("background-image: url(%1);").arg(iconPath), QStringLiteral("padding-left: 24px;"),
              QStringLiteral("background-repeat: no-repeat;"), QStringLiteral("background-position: left center;")}));
}

void MiscServices::setLineEditStyle(QLineEdit* lineEdit, const QString& textColor, const QString& backgroundColor,
                                    float fontSize, bool border, bool rightAligned) {
    lineEdit->setStyleSheet(rule(
        QStringLiteral("QLineEdit"),
        {QStringLiteral("font-weight: 300;"),
         rightAligned ? QStringLiteral("qproperty-alignment: AlignRight;") : QStringLiteral("padding-left: 10px;"),
         QStringLiteral("background-color: %1;").arg(backgroundColor), QStringLiteral("color: %1;").arg(textColor),
         border ? QStringLiteral("border: 1px solid #AAAAAA;") : QStringLiteral("border: 0px solid %1;").arg(textColor),
         fontSizeDeclaration(fontSize)}));
}

void MiscServices::setComboBoxStyle(QComboBox* comboBox, float fontSize, float, bool boldItems) {
    QString sheet =
        rule(QStringLiteral("QComboBox"), {QStringLiteral("border: 1px solid grey;"), QStringLiteral("padding: 5px;"),
                                           QStringLiteral("padding-left: 15px;"), QStringLiteral("font-weight: 300;"),
                                           QStringLiteral("color: black;"), fontSizeDeclaration(fontSize)});
    sheet +=
        rule(QStringLiteral("QComboBox::drop-down"), {QStringLiteral("border: none;"), QStringLiteral("width: 20px;")});
    sheet += rule(QStringLiteral("QComboBox::down-arrow"),
                  {QStringLiteral("image: url(:/Icons/line_arrow.svg);"), QStringLiteral("width: 16px;"),
                   QStringLiteral("height: 16px;"), QStringLiteral("margin-right: 25px;")});
    sheet += rule(QStringLiteral("QComboBox QAbstractItemView::item"),
                  {QStringLiteral("height: 30px;"), QStringLiteral("padding: 5px 10px;"),
                   QStringLiteral("background-color: white;"), weight(boldItems), QStringLiteral("color: black;")});
    sheet += rule(QStringLiteral("QComboBox QAbstractItemView::item:selected"),
                  {QStringLiteral("background-color: #fcfcfc;"), QStringLiteral("color: black;")});
    comboBox->setStyleSheet(sheet);
}

void MiscServices::setSubComboBoxStyle(QComboBox* comboBox, float fontSize, float) {
    QString sheet =
        rule(QStringLiteral("QComboBox"), {QStringLiteral("border: 1px solid grey;"), QStringLiteral("padding: 5px;"),
                                           QStringLiteral("padding-left: 15px;"), QStringLiteral("font-weight: 700;"),
                                           QStringLiteral("color: black;"), fontSizeDeclaration(fontSize)});
    sheet +=
        rule(QStringLiteral("QComboBox::drop-down"), {QStringLiteral("border: none;"), QStringLiteral("width: 20px;")});
    sheet += rule(QStringLiteral("QComboBox QAbstractItemView::item"),
                  {QStringLiteral("height: 30px;"), QStringLiteral("padding: 5px 10px;"),
                   QStringLiteral("background-color: white;"), QStringLiteral("font-weight: 300;"),
                   QStringLiteral("color: black;")});
    sheet += rule(QStringLiteral("QComboBox QAbstractItemView::item:selected"),
                  {QStringLiteral("background-color: #FCE0E4;"), QStringLiteral("color: black;")});
    comboBox->setStyleSheet(sheet);
}

void MiscServices::setCkeckBoxStyle(QCheckBox* checkBox, float fontSize) {
    const QString redBorder = QStringLiteral("border: 1px solid %1;").arg(QLatin1String(accentRed));
    QString sheet = rule(QStringLiteral("QCheckBox"), {fontSizeDeclaration(fontSize), QStringLiteral("spacing: 6px;")});
    sheet += rule(QStringLiteral("QCheckBox::indicator"),
                  {redBorder, QStringLiteral("width: 20px;"), QStringLiteral("height: 20px;")});
    sheet += rule(QStringLiteral("QCheckBox::indicator:unchecked"),
                  {QStringLiteral("background-color: #FFFFFF;"), redBorder});
    sheet += rule(QStringLiteral("QCheckBox::indicator:checked"),
                  {QStringLiteral("background-color: %1;").arg(QLatin1String(accentRed)), redBorder,
                   QStringLiteral("image: url(:/Icons/checkmark.svg);")});
    checkBox->setStyleSheet(sheet);
}

void MiscServices::setSliderStyle(QSlider* slider) {
    const QString redBackground = QStringLiteral("background: %1;").arg(QLatin1String(accentRed));
    const QStringList thinLine{QStringLiteral("height: 2px;"), QStringLiteral("border-radius: 1px;"),
                               QStringLiteral("margin: 10px 0;")};
    QString sheet = rule(QStringLiteral("QSlider::groove:horizontal"),
                         QStringList{QStringLiteral("background: lightgrey;")} + thinLine);
    sheet += rule(QStringLiteral("QSlider::handle:horizontal"),
                  {redBackground, QStringLiteral("border: 0px solid black;"), QStringLiteral("width: 16px;"),
                   QStringLiteral("height: 16px;"), QStringLiteral("border-radius: 8px;"),
                   QStringLiteral("margin: -7px 0;")});
    sheet += rule(QStringLiteral("QSlider::sub-page:horizontal"), QStringList{redBackground} + thinLine);
    slider->setStyleSheet(sheet);
}
