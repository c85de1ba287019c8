#include "C2paConfiguration.h"

#include "HttpExchange.h"

#include <QUrl>

QByteArray C2paConfiguration::serviceAddressProblem() const {
    if (!installationRefusal.isEmpty())
        return installationRefusal;
    if (serviceBaseUrl.isEmpty())
        return "no signing service is configured for this installation.";
    const QUrl url(QString::fromUtf8(serviceBaseUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return "the signing service address is not a valid address.";
    if (!url.userInfo().isEmpty())
        return "the signing service address holds a user name or password, which is not sent: the installation's "
               "credentials have settings of their own.";
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QByteArray();
    if (scheme == QLatin1String("http") && HttpExchange::isLoopback(url))
        return QByteArray();
    return "the signing service address must begin with https://.";
}

QByteArray C2paConfiguration::timestampAddressProblem(const QByteArray& address) {
    const QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return "The time-stamp authority's address is not an http:// or https:// address.";
    if (!url.userInfo().isEmpty())
        return "The time-stamp authority's address holds a user name or password, which is not sent.";
    return QByteArray();
}
