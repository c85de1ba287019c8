#pragma once

#include <stdexcept>
#include <string>

namespace C2pa {

// Raised inside the library and turned into the calling thread's last error by the C functions; it never crosses
// the C interface.
class C2paFailure : public std::runtime_error {
public:
    explicit C2paFailure(const std::string& text)
        : std::runtime_error(text) {}
};

// A file that does carry a manifest store, which cannot be taken out of it: damaged, cut short, or larger than
// the reader was allowed to take.
class StoreFailure : public C2paFailure {
public:
    explicit StoreFailure(const std::string& text)
        : C2paFailure(text) {}
};

} // namespace C2pa
