#include "ScreenTestSetup.h"

#include "InstallationConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        using namespace ScreenTestSetup;
        QFile file(InstallationConfig::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[pages]\n"
                                  "c2pa_main=%1\n"
                                  "c2pa_howitworks=%2\n"
                                  "korvix_requestsupport=%3\n"
                                  "overview=%4\n"
                                  "support_ticket=\"%5\"\n"
                                  "verification=%6\n")
                       .arg(QLatin1String(c2paMainUrl), QLatin1String(howItWorksUrl), QLatin1String(requestSupportUrl),
                            QLatin1String(overviewUrl), QLatin1String(supportTicketUrl), QLatin1String(verificationUrl))
                       .toUtf8());
        file.close();

        for (const char* face : {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf", ":/Fonts/Roboto-SemiBold.ttf",
                                 ":/Fonts/Roboto-Light.ttf", ":/Fonts/Roboto-Thin.ttf"})
            ASSERT_GE(QFontDatabase::addApplicationFont(QString::fromLatin1(face)), 0) << face;

        // As at start-up: the translator is in place before anything builds the configuration record.
        ASSERT_TRUE(englishTranslator().load(QStringLiteral(":/translations/translations_English.qm")));
        QCoreApplication::installTranslator(&englishTranslator());
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

QTranslator& ScreenTestSetup::englishTranslator() {
    static QTranslator english;
    return english;
}
