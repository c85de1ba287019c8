#include "InstallationConfig.h"

#include "MiscServices.h"
#include "RegularFile.h"

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <sys/stat.h>

namespace {

// QSettings splits an unquoted value at commas; a page address may hold one, so put the pieces back together.
QString textValue(const QSettings& ini, const QString& key) {
    const QVariant value = ini.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString().trimmed();
}

} // namespace

const InstallationConfig& InstallationConfig::shared() {
    static const InstallationConfig config(filePath());
    return config;
}

QString InstallationConfig::filePath() {
    return MiscServices::vistrelLocation(VT_Config) + QStringLiteral("installation.ini");
}

InstallationConfig::InstallationConfig(const QString& path) {
    // Read only when it is a regular file of a sensible size: a pipe would hold the reading for ever, a huge file
    // would be read whole.
    const RegularFile file(path, maxFileSize);
    if (file.status() == RegularFile::Status::Absent) {
        qInfo().noquote() << "[Config] No installation configuration at" << path
                          << "- content-credential signing and web pages are not configured.";
        return;
    }
    if (!file.isOpen()) {
        qWarning().noquote() << "[Config] The installation configuration" << path << "is not read:" << file.reason()
                             << "- content-credential signing and web pages are not configured.";
        return;
    }
    // Parsed through the open file itself, so that what is read is the file that was judged.
    QSettings ini(file.descriptorPath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        qWarning().noquote() << "[Config] The installation configuration" << path << "could not be read.";
        return;
    }
    present = true;
    serviceUrl = textValue(ini, QStringLiteral("signing/serviceUrl"));
    // The service address is joined with paths that begin with "/".
    while (serviceUrl.endsWith(QLatin1Char('/')))
        serviceUrl.chop(1);
    tsaUrl = textValue(ini, QStringLiteral("signing/timestampAuthorityUrl"));
    // Several files are separated by commas, which QSettings splits at.
    for (const QString& file : ini.value(QStringLiteral("signing/timestampRoots")).toStringList())
        if (!file.trimmed().isEmpty())
            tsaRoots.append(file.trimmed());
    token = textValue(ini, QStringLiteral("signing/accountToken")).toUtf8();
    key = textValue(ini, QStringLiteral("signing/hmacKey")).toUtf8();
    // Judged on the open file itself: its mode as it was read.
    struct stat status {};
    const bool othersRead = ::stat(QFile::encodeName(file.descriptorPath()).constData(), &status) != 0 ||
                            (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    if ((!token.isEmpty() || !key.isEmpty()) && othersRead) {
        refusal = QStringLiteral("The installation configuration %1 holds the signing service's account token or "
                                 "key and can be read by other users of this computer (mode %2), so its signing "
                                 "settings are not used. Make it readable by its owner only: chmod 600 \"%1\"")
                      .arg(path, QString::number(status.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0')));
        qWarning().noquote() << "[Config]" << refusal;
        serviceUrl.clear();
        tsaUrl.clear();
        tsaRoots.clear();
        token.clear();
        key.clear();
    }

    ini.beginGroup(QStringLiteral("pages"));
    const QStringList keys = ini.childKeys();
    for (const QString& pageKey : keys) {
        const QString address = textValue(ini, pageKey);
        if (!address.isEmpty())
            pages.insert(pageKey, address);
    }
    ini.endGroup();
}
