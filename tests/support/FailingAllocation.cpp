#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VD_FAILING_ALLOCATION 0
#else
#define VD_FAILING_ALLOCATION 1
#endif

namespace {

// 0: every allocation is served; otherwise the next one of at least this many bytes fails (and disarms).
std::atomic<std::size_t> gFailFrom{0};
std::atomic<bool> gHappened{false};

[[maybe_unused]] void* allocate(std::size_t size) {
    std::size_t from = gFailFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from && gFailFrom.compare_exchange_strong(from, 0)) {
        gHappened.store(true);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

bool FailingAllocation::available() {
    return VD_FAILING_ALLOCATION != 0;
}

void FailingAllocation::failNextFrom(std::size_t bytes) {
    if (bytes != 0)
        gHappened.store(false);
    gFailFrom.store(bytes);
}

bool FailingAllocation::happened() {
    return gHappened.load();
}

#if VD_FAILING_ALLOCATION
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif
