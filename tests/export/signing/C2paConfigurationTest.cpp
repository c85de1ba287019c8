#include "C2paConfiguration.h"

#include <gtest/gtest.h>

TEST(C2paConfiguration, OnlyHttpsOrLoopbackAddressesMayCarryTheAccountsRequests) {
    struct Case {
        const char* address;
        const char* problem;
    };
    const Case cases[] = {
        {"https://signing.example.invalid", ""},
        {"HTTPS://signing.example.invalid:8443", ""},
        {"http://127.0.0.1:41234", ""},
        {"http://localhost:8080", ""},
        {"http://[::1]:8080", ""},
        {"", "no signing service is configured for this installation."},
        {"http://signing.example.invalid", "the signing service address must begin with https://."},
        {"http://127.0.0.1.example.invalid", "the signing service address must begin with https://."},
        {"http://10.0.0.1", "the signing service address must begin with https://."},
        {"ftp://127.0.0.1", "the signing service address must begin with https://."},
        {"signing.example.invalid", "the signing service address is not a valid address."},
    };
    for (const Case& c : cases) {
        C2paConfiguration configuration;
        configuration.serviceBaseUrl = c.address;
        EXPECT_EQ(configuration.serviceAddressProblem(), QByteArray(c.problem)) << c.address;
    }
}
