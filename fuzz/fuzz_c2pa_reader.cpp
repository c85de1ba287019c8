// Hostile files through our C2PA library: the manifest-store reader of each format, and the signing side's reading
// of a source's structure (the signature offered is refused, so nothing is ever written).
#include "FuzzSupport.h"
#include "MemoryStream.h"
#include "StandInAuthority.h"
#include "c2pa.h"

#include <cstring>

namespace {

C2paBuilder* sBuilder = nullptr;
C2paSigner* sSigner = nullptr;
int gSink = 0;

intptr_t zeroSignature(const void*, const unsigned char*, uintptr_t, unsigned char* signature, uintptr_t capacity) {
    std::memset(signature, 0, capacity);
    return intptr_t(capacity);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Core);
    sBuilder = c2pa_builder_from_json(R"({"claim_generator":"fuzz","assertions":[{"label":"c2pa.actions.v2",)"
                                      R"("data":{"actions":[{"action":"c2pa.edited"}]}}]})");
    sSigner = c2pa_signer_create(nullptr, &zeroSignature, C2paSigningPs256,
                                 StandInAuthority::sharedManifestSigner().chainPem().constData(), "");
    return sBuilder && sSigner ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    for (const char* format : {"jpeg", "png", "tiff"}) {
        MemoryStream file(bytes);
        if (C2paReader* reader = c2pa_reader_from_stream(format, file.stream())) {
            ++gSink;
            c2pa_reader_free(reader);
        }
        MemoryStream source(bytes);
        MemoryStream destination;
        gSink += int(c2pa_builder_sign(sBuilder, format, source.stream(), destination.stream(), sSigner, nullptr));
        if (!destination.bytes().isEmpty())
            __builtin_trap(); // a refused signature must leave the destination unwritten
    }
    return 0;
}
