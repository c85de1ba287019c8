#pragma once

// What the tests of the screens may rely on, prepared once before the first test runs, as start-up prepares it
// before the main window is built: the compiled-in Roboto faces registered, the English translator installed (so
// AppConfig's texts read as in English), and an installation configuration with the page addresses below in the
// data tree's config folder. Link the object library vd_testscreens to get it.
class QTranslator;

namespace ScreenTestSetup {

QTranslator& englishTranslator();

inline constexpr const char* c2paMainUrl = "https://cc.screens.test.invalid/";
inline constexpr const char* howItWorksUrl = "https://cai.screens.test.invalid/how-it-works";
inline constexpr const char* requestSupportUrl = "https://support.screens.test.invalid/request";
inline constexpr const char* overviewUrl = "https://go.screens.test.invalid/overview";
inline constexpr const char* supportTicketUrl = "https://support.screens.test.invalid/ticket?kwd=a,b";
inline constexpr const char* verificationUrl = "https://cc.screens.test.invalid/c2paverify";

} // namespace ScreenTestSetup
