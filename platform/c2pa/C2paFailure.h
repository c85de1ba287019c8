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

// A store, or a part of it, that is larger or has more of something than a validation may take on; what() says
// which bound it passed.
class LimitExceeded : public StoreFailure {
public:
    explicit LimitExceeded(const std::string& text)
        : StoreFailure(text) {}
};

// The caller asked for the work to stop.
class Cancelled : public C2paFailure {
public:
    Cancelled()
        : C2paFailure("The work was cancelled.") {}
};

} // namespace C2pa
