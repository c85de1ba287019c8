#pragma once

#include <cstddef>

// Allocations that can be made to fail in a test program: the program that links FailingAllocation.cpp replaces the
// global operator new, so that the next allocation of at least a given size, on whichever thread makes it, throws
// std::bad_alloc as if memory had run out there. AddressSanitizer brings allocation functions of its own, which a
// replacement would mix with: under it nothing is replaced and available() is false.
namespace FailingAllocation {

bool available();
// The next allocation of at least `bytes` fails, once; 0 disarms.
void failNextFrom(std::size_t bytes);
// Whether the armed failure has happened since failNextFrom.
bool happened();

// Arms on construction and disarms on destruction, so that a failed assertion leaves the allocations served.
class Armed {
public:
    explicit Armed(std::size_t bytes) { failNextFrom(bytes); }
    ~Armed() { failNextFrom(0); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace FailingAllocation
