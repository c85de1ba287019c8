// Placeholder bodies: every call fails cleanly until the library is built.
#include "c2pa.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
thread_local std::string tLastError;
void fail() {
    tLastError = "not available yet";
}
} // namespace

extern "C" {
C2paStream* c2pa_create_stream(StreamContext*, C2paReadCallback, C2paSeekCallback, C2paWriteCallback,
                               C2paFlushCallback) {
    fail();
    return nullptr;
}
void c2pa_release_stream(C2paStream*) {}
C2paBuilder* c2pa_builder_from_json(const char*) {
    fail();
    return nullptr;
}
int c2pa_builder_add_resource(C2paBuilder*, const char*, C2paStream*) {
    fail();
    return -1;
}
int c2pa_builder_add_ingredient_from_stream(C2paBuilder*, const char*, const char*, C2paStream*) {
    fail();
    return -1;
}
int64_t c2pa_builder_sign(C2paBuilder*, const char*, C2paStream*, C2paStream*, C2paSigner*, const unsigned char**) {
    fail();
    return -1;
}
void c2pa_manifest_bytes_free(const unsigned char*) {}
void c2pa_builder_free(C2paBuilder*) {}
C2paSigner* c2pa_signer_create(const void*, C2paSignerCallback, C2paSigningAlg, const char*, const char*) {
    fail();
    return nullptr;
}
void c2pa_signer_free(C2paSigner*) {}
C2paReader* c2pa_reader_from_stream(const char*, C2paStream*) {
    fail();
    return nullptr;
}
void c2pa_reader_free(C2paReader*) {}
char* c2pa_error(void) {
    if (tLastError.empty())
        return nullptr;
    char* text = static_cast<char*>(std::malloc(tLastError.size() + 1));
    std::memcpy(text, tLastError.c_str(), tLastError.size() + 1);
    return text;
}
int c2pa_error_set_last(const char* text) {
    tLastError = text ? text : "";
    return 0;
}
void c2pa_release_string(char* text) {
    std::free(text);
}
}
