#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// What every harness needs before its first input: a private home and data tree (the readers under test
// find config.json and database.json there), the offscreen platform, a Qt application object and no log
// output to slow the runs down.
namespace FuzzSupport {

enum class App { Core, Gui };

void prepare(App kind);

// The private temporary folder of this process.
QString folder();

QByteArray bytes(const std::uint8_t* data, std::size_t size);

// Writes bytes to name inside the private folder and gives the file's path (empty on failure).
QString writeFile(const QString& name, const QByteArray& bytes);

} // namespace FuzzSupport

// libFuzzer's start-up hook for a harness that needs nothing more than prepare().
#define VD_FUZZ_PREPARE(kind)                                                                                          \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                               \
        FuzzSupport::prepare(kind);                                                                                    \
        return 0;                                                                                                      \
    }
