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

} // namespace C2pa
