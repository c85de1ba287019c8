#pragma once

#include "C2paConfiguration.h"
#include "LogCapture.h"
#include "StandInSigningServer.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A started stand-in signing service, the client configuration that reaches it, and a capture of every log line
// written meanwhile, which must hold none of the secrets nor any Authorization value sent.
class SigningFixture : public ::testing::Test {
protected:
    static constexpr const char* token = "acct-7Qm2-SECRET-TOKEN";
    static constexpr const char* key = "hmac-key-40-bytes-SECRET-0123456789abcde"; // 40 bytes
    static constexpr const char* deviceId = "5d1c7a2e-93b4-4f0e-8c61-2b7d9e4a0f13";

    void SetUp() override { startServer(StandInSigningServer::Options{token, key}); }

    void startServer(const StandInSigningServer::Options& options) {
        server = std::make_unique<StandInSigningServer>(options);
        ASSERT_TRUE(server->start());
    }

    C2paConfiguration configuration() const {
        C2paConfiguration configuration;
        configuration.serviceBaseUrl = server->baseUrl().toUtf8();
        configuration.publicCertPath = "/api/public-cert-chain";
        configuration.signPath = "/api/sign/";
        configuration.authToken1 = token;
        configuration.deviceId = deviceId;
        configuration.hmacKey = key;
        configuration.replyTimeoutMs = 10000;
        return configuration;
    }

    void TearDown() override {
        const QString logged = log.all();
        EXPECT_FALSE(logged.contains(QLatin1String(token)));
        EXPECT_FALSE(logged.contains(QLatin1String(key)));
        EXPECT_FALSE(logged.contains(QLatin1String("SECRET")));
        if (!server)
            return;
        for (const StandInRecord& record : server->requests()) {
            const QByteArray authorization = record.request.header("Authorization");
            if (authorization.isEmpty())
                continue;
            // Neither the header nor the MAC alone appears in a log line.
            EXPECT_FALSE(logged.contains(QString::fromLatin1(authorization)));
            EXPECT_FALSE(logged.contains(QString::fromLatin1(authorization.mid(5, 64))));
        }
    }

    LogCapture log;
    std::unique_ptr<StandInSigningServer> server;
};
