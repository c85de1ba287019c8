#pragma once

#include "C2paConfiguration.h"
#include "LogCapture.h"
#include "StandInSigningServer.h"
#include "StandInTimeStampAuthority.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A started stand-in signing service (and, when a test asks, a stand-in time-stamp authority), the client
// configuration that reaches it, and a capture of every log line written meanwhile, which must hold none of the
// secrets nor any Authorization value sent; the time-stamp authority must have been sent none of them at all.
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

    void startTimeStamps(const StandInTimeStampAuthority::Options& options = {}) {
        timeStamps = std::make_unique<StandInTimeStampAuthority>(options);
        ASSERT_TRUE(timeStamps->start());
    }

    // The configuration with the time-stamp authority's address.
    C2paConfiguration stampedConfiguration() const {
        C2paConfiguration stamped = configuration();
        stamped.timestampAuthorityUrl = timeStamps->url().toUtf8();
        stamped.timestampTrustAnchors = timeStamps->rootPem();
        return stamped;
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
        if (timeStamps) {
            for (const StandInRecord& record : timeStamps->requests()) {
                EXPECT_FALSE(record.request.hasHeader("Authorization"));
                EXPECT_FALSE(record.request.hasHeader("X-Device-ID"));
                for (const char* secret : {token, key, deviceId})
                    EXPECT_FALSE(record.request.body.contains(secret));
            }
        }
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
    std::unique_ptr<StandInTimeStampAuthority> timeStamps;
};
