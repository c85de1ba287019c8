#include "C2paWrapper.h"

#include <stdexcept>

namespace C2paWrapper {

CallbackSigner::CallbackSigner(const std::string&, const std::string&, const std::string&, SignFunction function)
    : signFunction(std::move(function)) {
    throw std::runtime_error("Failed to create C2PA Callback Signer.");
}
CallbackSigner::~CallbackSigner() {
    c2pa_signer_free(signer);
}
intptr_t CallbackSigner::c_callback(const void*, const unsigned char*, uintptr_t, unsigned char*, uintptr_t) {
    return -1;
}

Builder::Builder(const std::string&) {
    throw std::runtime_error("Failed to create C2PA Builder from JSON.");
}
Builder::~Builder() {
    c2pa_builder_free(builder);
}
void Builder::sign(const std::filesystem::path&, const std::filesystem::path&, CallbackSigner&, const std::string&,
                   const std::filesystem::path&, const QPixmap&, const QPixmap&, const QPixmap&) {
    throw std::runtime_error("c2pa_builder_sign failed");
}

bool hasManifest(const std::filesystem::path&) {
    return false;
}

membuf::membuf(const char* begin, const char* end) {
    setg(const_cast<char*>(begin), const_cast<char*>(begin), const_cast<char*>(end));
}
imemstream::imemstream(const std::vector<unsigned char>& bytes)
    : std::istream(nullptr)
    , buffer(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data() + bytes.size())) {
    rdbuf(&buffer);
}

template <class Stream>
intptr_t CppStreamImpl<Stream>::reader(StreamContext*, uint8_t*, intptr_t) {
    return -1;
}
template <class Stream>
intptr_t CppStreamImpl<Stream>::seeker(StreamContext*, intptr_t, C2paSeekMode) {
    return -1;
}
template <class Stream>
intptr_t CppStreamImpl<Stream>::writer(StreamContext*, const uint8_t*, intptr_t) {
    return -1;
}
template <class Stream>
intptr_t CppStreamImpl<Stream>::flusher(StreamContext*) {
    return -1;
}
template struct CppStreamImpl<std::istream>;
template struct CppStreamImpl<std::iostream>;

C2paStream* createReadStream(std::istream&) {
    return nullptr;
}
C2paStream* createReadWriteStream(std::iostream&) {
    return nullptr;
}

} // namespace C2paWrapper
