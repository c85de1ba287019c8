#include "ProcessMemory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// glibc's own starting value: blocks above it are mapped for themselves.
constexpr int kMmapThreshold = 128 * 1024;

} // namespace

void ProcessMemory::tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}

void ProcessMemory::giveBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 ProcessMemory::residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // "size resident shared ...", in pages.
    const QList<QByteArray> fields = statm.read(256).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE)) : 0;
}
