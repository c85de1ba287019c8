#pragma once

#include <cstdint>

class StandInCertificate;
class StandInTimeStampAuthority;

// The stand-ins reached without HTTP, for code that signs through the C2PA library in-process (the library's
// tests, the fuzz seeds): the context of a signer whose signatures a stand-in certificate makes and, when an
// authority is given, whose time stamps that stand-in authority makes. The callbacks have the shapes the library
// calls.
struct StandInInProcessSigner {
    const StandInCertificate* certificate = nullptr;
    const StandInTimeStampAuthority* timeStamps = nullptr;

    // The signature's length, or -1 when it does not fit.
    static intptr_t signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                    unsigned char* signature, uintptr_t capacity);
    // The authority's reply's length, or -1 when there is no authority or its reply does not fit (the library then
    // says that the authority could not be asked).
    static intptr_t timeStampCallback(const void* context, const char* url, const unsigned char* query, uintptr_t size,
                                      unsigned char* reply, uintptr_t capacity);
};
