#include "C2paConfiguration.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kUserInfo = "the signing service address holds a user name or password, which is not sent: the "
                                  "installation's credentials have settings of their own.";

} // namespace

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
        // localhost's names always mean this machine: fully qualified too, and the names under it.
        {"http://localhost.:8080", ""},
        {"http://signing.localhost:8080", ""},
        {"http://localhost.example.invalid", "the signing service address must begin with https://."},
        {"", "no signing service is configured for this installation."},
        {"http://signing.example.invalid", "the signing service address must begin with https://."},
        {"http://127.0.0.1.example.invalid", "the signing service address must begin with https://."},
        {"http://10.0.0.1", "the signing service address must begin with https://."},
        {"ftp://127.0.0.1", "the signing service address must begin with https://."},
        {"signing.example.invalid", "the signing service address is not a valid address."},
        // The credentials have settings of their own; an address with them would show them wherever it is named.
        {"https://user:secret@signing.example.invalid", kUserInfo},
        {"https://user@signing.example.invalid", kUserInfo},
        {"https://:secret@signing.example.invalid", kUserInfo},
    };
    for (const Case& c : cases) {
        C2paConfiguration configuration;
        configuration.serviceBaseUrl = c.address;
        EXPECT_EQ(configuration.serviceAddressProblem(), QByteArray(c.problem)) << c.address;
    }
}

TEST(C2paConfiguration, ATimeStampAuthorityIsAnHttpAddressWithoutUserInformation) {
    const char* const invalid = "The time-stamp authority's address is not an http:// or https:// address.";
    const char* const withUser = "The time-stamp authority's address holds a user name or password, which is not sent.";
    const struct {
        const char* address;
        const char* problem;
    } cases[] = {
        {"http://tsa.example.invalid/tsa", ""},
        {"https://tsa.example.invalid", ""},
        {"ftp://tsa.example.invalid", invalid},
        {"tsa.example.invalid", invalid},
        {"http://user:secret@tsa.example.invalid", withUser},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C2paConfiguration::timestampAddressProblem(c.address), QByteArray(c.problem)) << c.address;
}
