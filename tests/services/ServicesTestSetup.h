#pragma once

// What every test of the services may rely on, prepared once before the first test runs: an installation
// configuration with the values below in the data tree's config folder, and the English translator installed.
class QTranslator;

namespace ServicesTestSetup {

// The English translator installed for the whole test run.
QTranslator& englishTranslator();

inline constexpr const char* serviceUrl = "https://signing.test.invalid";
inline constexpr const char* timestampUrl = "http://tsa.test.invalid/stamp";
inline constexpr const char* accountToken = "token-7f3e9a-SECRET";
inline constexpr const char* hmacKey = "key-0123456789abcdef0123456789abcd-SECRET";
inline constexpr const char* c2paMainUrl = "https://cc.test.invalid/";
inline constexpr const char* howItWorksUrl = "https://cai.test.invalid/how-it-works";
inline constexpr const char* requestSupportUrl = "https://support.test.invalid/";

} // namespace ServicesTestSetup
