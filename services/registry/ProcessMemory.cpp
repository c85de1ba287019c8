#include "ProcessMemory.h"

#include <QFile>
#include <QList>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Blocks above it are mapped for themselves. Small enough that every picture and band goes back to the system when it
// is freed; large enough that the many blocks of a few hundred kilobytes a decode allocates and frees in turn (the
// planes of each 512 x 512 tile of a phone's photograph, the decoder's buffers) are served again from the arenas,
// not mapped, touched page by page and unmapped each time: at glibc's own 128 KiB a 48-megapixel grid took 40 % longer.
constexpr int kMmapThreshold = 1024 * 1024;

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
