#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// The configuration of this installation: the signing service's address, its account token and HMAC key, the
// time-stamp authority, and the addresses of the web pages the application opens. None of it is compiled in; it
// is one INI file (see installation.example.ini for every key), read once. The token and the key are secrets:
// nothing here logs them, and callers must not either.
class InstallationConfig {
public:
    // Keys of the web pages besides the link keys of MiscServices.
    static constexpr const char* pageOverview = "overview";
    static constexpr const char* pageSupportTicket = "support_ticket";
    static constexpr const char* pageVerification = "verification";

    // The installation's configuration, read on first use from filePath().
    static const InstallationConfig& shared();
    // "installation.ini" in the data tree's config folder.
    static QString filePath();

    // The largest installation.ini read: a few keys and addresses take a few kilobytes.
    static constexpr qint64 maxFileSize = 1024 * 1024;

    // Reads the file at path; a missing or unreadable file, one that is no regular file or one larger than
    // maxFileSize leaves everything empty.
    explicit InstallationConfig(const QString& path);

    bool isPresent() const { return present; }
    QString signingServiceUrl() const { return serviceUrl; }
    QString timestampAuthorityUrl() const { return tsaUrl; }
    // The PEM files of the root certificates a time-stamp authority may chain to, besides the system's.
    QStringList timestampRootFiles() const { return tsaRoots; }
    QByteArray accountToken() const { return token; }
    QByteArray hmacKey() const { return key; }
    // Why the signing settings are not used, in English with the fix, naming the file; empty when they are. A file
    // that holds the account token or the HMAC key and that other users may read is refused, as ssh refuses a
    // private key others can read: its signing settings are left empty (the web pages are still read).
    QString signingRefusal() const { return refusal; }
    // The address configured for a page or link key; empty when there is none.
    QString pageAddress(const QString& pageKey) const { return pages.value(pageKey); }

private:
    bool present = false;
    QString serviceUrl;
    QString tsaUrl;
    QStringList tsaRoots;
    QByteArray token;
    QByteArray key;
    QString refusal;
    QHash<QString, QString> pages;
};
