#include "C2paConfiguration.h"

#include <QHostAddress>
#include <QUrl>

QByteArray C2paConfiguration::serviceAddressProblem() const {
    if (serviceBaseUrl.isEmpty())
        return "no signing service is configured for this installation.";
    const QUrl url(QString::fromUtf8(serviceBaseUrl), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return "the signing service address is not a valid address.";
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QByteArray();
    const QHostAddress host(url.host());
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                          (!host.isNull() && host.isLoopback());
    if (scheme == QLatin1String("http") && loopback)
        return QByteArray();
    return "the signing service address must begin with https://.";
}
