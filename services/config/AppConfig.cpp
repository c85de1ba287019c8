#include "AppConfig.h"

#include "InstallationConfig.h"
#include "MiscServices.h"

#include <QUrl>

namespace {

// The support site's address as the text of the rate-limit message's link: host and path, without the scheme.
QString supportSiteText(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    QString text = url.host() + url.path();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

AppConfig* AppConfig::shared() {
    static AppConfig config;
    return &config;
}

AppConfig::AppConfig() {
    // The members are built in declaration order: the texts are translated first, then the style is made by the
    // toolkit's default constructor.
    companyName = QStringLiteral("Korvix");
    productName = QStringLiteral("Vistrel Duru");
    version = QStringLiteral("1.0.0");
    appIcon = QIcon(QStringLiteral(":/Icons/Vistrel.png"));

    const InstallationConfig& installation = InstallationConfig::shared();
    serviceBaseUrl = installation.signingServiceUrl();
    publicCertPath = QStringLiteral("/api/public-cert-chain");
    signPath = QStringLiteral("/api/sign/");

    defaultWindowSize = QSize(1280, 768);
    minimumWindowSize = QSize(1280, 768);
    outerMargin = 10;
    areaGap = 18;
    rightColumnWidth = 350;
    thumbnailStripHeight = 180;
    scrollButtonWidth = 20;
    cieGraphHeight = 380;
    separatorThickness = 2;
    separatorMargin = 10;
    panelPadding = 10;
    panelSpacing = 10;
    dropdownPopupMaxHeight = 600;
    dropdownPopupMaxWidth = 600;
    badgeIconSize = 20;
    badgeIconMargin = 10;

    // The link text of the rate-limit message is the support site's address where the installation names one;
    // otherwise the translated name of the support service stands there.
    const QString support =
        supportSiteText(installation.pageAddress(QLatin1String(MiscServices::linkKeyRequestSupport)));
    if (!support.isEmpty())
        strings.dialog.contentCredentials.errors.rateLimitLink = support;

    style.okText = strings.common.ok;
    style.cancelText = strings.common.cancel;
    style.colorPickerTitle = strings.dialog.colorPicker.title;
    style.progressFormat = strings.formats.totalProgress;
    style.placeholderText = strings.misc.enterTextHere;
}
