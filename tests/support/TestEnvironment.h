#pragma once

#include <QString>

// Sets up the process for tests before the application object exists: the offscreen platform at the
// 72 logical dpi the screen metrics assume, and a private data folder so no test touches the user's.
namespace TestEnvironment {

// Called by the test mains before the application object is created.
void prepare();

// The temporary home of this test process (XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME lie inside it).
QString homePath();

} // namespace TestEnvironment
