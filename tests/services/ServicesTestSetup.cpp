#include "ServicesTestSetup.h"

#include "InstallationConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        using namespace ServicesTestSetup;
        QFile file(InstallationConfig::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // It holds the account token and the key: readable by its owner only, as an installation keeps it.
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(QStringLiteral("[signing]\n"
                                  "serviceUrl=%1/\n"
                                  "timestampAuthorityUrl=%2\n"
                                  "accountToken=%3\n"
                                  "hmacKey=%4\n"
                                  "[pages]\n"
                                  "c2pa_main=%5\n"
                                  "c2pa_howitworks=%6\n"
                                  "korvix_requestsupport=%7\n")
                       .arg(QLatin1String(serviceUrl), QLatin1String(timestampUrl), QLatin1String(accountToken),
                            QLatin1String(hmacKey), QLatin1String(c2paMainUrl), QLatin1String(howItWorksUrl),
                            QLatin1String(requestSupportUrl))
                       .toUtf8());
        file.close();

        // As at start-up: the translator is in place before anything builds the configuration record.
        ASSERT_TRUE(englishTranslator().load(QStringLiteral(":/translations/translations_English.qm")));
        QCoreApplication::installTranslator(&englishTranslator());
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

QTranslator& ServicesTestSetup::englishTranslator() {
    static QTranslator english;
    return english;
}
