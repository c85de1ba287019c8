// Hostile files through our C2PA library: the manifest-store reader of each format, the signing side's reading of
// a source's structure, the validation and carrying of an ingredient's manifest store, and the check of a
// time-stamp authority's reply (the signatures offered are refused, so no destination ever carries a store).
#include "FuzzSupport.h"
#include "MemoryStream.h"
#include "StandInAuthority.h"
#include "c2pa.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kManifest = R"({"claim_generator":"fuzz","assertions":[{"label":"c2pa.actions.v2",)"
                              R"("data":{"actions":[{"action":"c2pa.edited"}]}}]})";
const char* const kIngredient = R"({"instance_id":"xmp:iid:fuzz","relationship":"parentOf","title":"fuzz"})";

C2paBuilder* sBuilder = nullptr;
C2paSigner* sSigner = nullptr;
C2paSigner* sStampingSigner = nullptr;
QByteArray sPlainPng;
QByteArray sTrust;
// What the time-stamp callback answers: the input itself, as a hostile authority would.
QByteArray sReply;
int gSink = 0;

// Whether a signing's destination carries a manifest store. A signing that fails after it has begun writing leaves
// the pieces it wrote, with zeros where the store would go, and those must never read as a signed file.
bool carriesStore(const char* format, const QByteArray& destination) {
    MemoryStream written(destination);
    C2paReader* reader = c2pa_reader_from_stream(format, written.stream());
    const bool carries = reader != nullptr;
    c2pa_reader_free(reader);
    return carries;
}

intptr_t zeroSignature(const void*, const unsigned char*, uintptr_t, unsigned char* signature, uintptr_t capacity) {
    std::memset(signature, 0, capacity);
    return intptr_t(capacity);
}

intptr_t inputAsReply(const void*, const char*, const unsigned char*, uintptr_t, unsigned char* reply,
                      uintptr_t capacity) {
    const size_t length = std::min(size_t(sReply.size()), size_t(capacity));
    std::memcpy(reply, sReply.constData(), length);
    return intptr_t(length);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Core);
    const QByteArray chain = StandInAuthority::sharedManifestSigner().chainPem();
    sTrust = chain;
    sBuilder = c2pa_builder_from_json(kManifest);
    sSigner = c2pa_signer_create(nullptr, &zeroSignature, C2paSigningPs256, chain.constData(), "");
    sStampingSigner =
        c2pa_signer_create(nullptr, &zeroSignature, C2paSigningPs256, chain.constData(), "http://tsa.fuzz.invalid/");
    // A PNG of one pixel: the source the ingredient's builder signs.
    sPlainPng = QByteArray::fromHex("89504e470d0a1a0a0000000d494844520000000100000001080200000090775"
                                    "3de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082");
    return sBuilder && sSigner && sStampingSigner &&
                   c2pa_signer_set_time_stamp_callback(sStampingSigner, &inputAsReply) == 0 &&
                   c2pa_signer_set_time_stamp_trust(sStampingSigner, chain.constData()) == 0
               ? 0
               : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    sReply = bytes;
    for (const char* format : {"jpeg", "png", "tiff"}) {
        // The reader takes the format from the bytes and the text only when they do not tell: every text once.
        MemoryStream file(bytes);
        if (C2paReader* reader = c2pa_reader_from_stream(format, file.stream())) {
            ++gSink;
            c2pa_reader_free(reader);
        }
        MemoryStream source(bytes);
        MemoryStream destination;
        gSink += int(c2pa_builder_sign(sBuilder, format, source.stream(), destination.stream(), sSigner, nullptr));
        if (carriesStore(format, destination.bytes()))
            __builtin_trap(); // a refused signature must leave no store behind
    }

    // The input as an ingredient whose store is validated and carried (its format is taken from its bytes, so one
    // format text does for all), then a signing that builds the store around it and asks the authority, whose
    // reply is the input again.
    // The time stamps inside are checked against a root, so that their chains are walked too.
    C2paBuilder* builder = c2pa_builder_from_json(kManifest);
    if (builder)
        c2pa_builder_set_time_stamp_trust(builder, sTrust.constData());
    MemoryStream ingredient(bytes);
    if (builder && c2pa_builder_add_ingredient_from_stream(builder, kIngredient, "jpeg", ingredient.stream()) == 0) {
        MemoryStream plain(sPlainPng);
        MemoryStream signedFile;
        gSink += int(c2pa_builder_sign(builder, "png", plain.stream(), signedFile.stream(), sStampingSigner, nullptr));
        if (carriesStore("png", signedFile.bytes()))
            __builtin_trap();
    }
    c2pa_builder_free(builder);
    return 0;
}
