#pragma once

#include <string>

namespace C2pa {

// The calling thread's last error text, as c2pa_error() hands it out.
class LastError {
public:
    static void set(const std::string& text);
    static void clear();
    static bool empty();
    static const std::string& text();
};

} // namespace C2pa
