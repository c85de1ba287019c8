// Our C2PA library: a plain C interface that builds a C2PA manifest store from manifest JSON (carrying the
// ingredient's own manifests), has it signed through the caller's callback and time-stamped through another,
// embeds it into JPEG, PNG or TIFF files, and tells whether a file carries a manifest store.
// Every function that can fail leaves a text behind for c2pa_error() on the calling thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct C2paStream C2paStream;
typedef struct C2paBuilder C2paBuilder;
typedef struct C2paSigner C2paSigner;
typedef struct C2paReader C2paReader;

// Whatever the caller's stream callbacks need; the library only hands it back to them.
typedef struct StreamContext StreamContext;

// Where a seek counts from.
typedef enum C2paSeekMode { C2paSeekStart = 0, C2paSeekCurrent = 1, C2paSeekEnd = 2 } C2paSeekMode;

// Signature algorithms by their C2PA numbers. This library signs with PS256 only.
typedef enum C2paSigningAlg {
    C2paSigningEs256 = 0,
    C2paSigningEs384 = 1,
    C2paSigningEs512 = 2,
    C2paSigningPs256 = 3,
    C2paSigningPs384 = 4,
    C2paSigningPs512 = 5,
    C2paSigningEd25519 = 6
} C2paSigningAlg;

// Stream callbacks. read: bytes read (0 at the end), or -1. seek: the new position from the start, or -1.
// write: bytes written, or -1. flush: 0, or -1.
typedef intptr_t (*C2paReadCallback)(StreamContext* context, uint8_t* buffer, intptr_t size);
typedef intptr_t (*C2paSeekCallback)(StreamContext* context, intptr_t offset, C2paSeekMode mode);
typedef intptr_t (*C2paWriteCallback)(StreamContext* context, const uint8_t* data, intptr_t size);
typedef intptr_t (*C2paFlushCallback)(StreamContext* context);

// Signs `size` bytes at `data` into `signature` (room for `capacity` bytes): the signature's length, or -1 after
// setting the error text with c2pa_error_set_last.
typedef intptr_t (*C2paSignerCallback)(const void* context, const unsigned char* data, uintptr_t size,
                                       unsigned char* signature, uintptr_t capacity);

// Carries a DER TimeStampReq (`size` bytes at `query`) to the RFC 3161 time-stamp authority at `url` and writes
// its DER TimeStampResp into `reply` (room for `capacity` bytes): the reply's length, or -1 after setting the error
// text with c2pa_error_set_last. Called with the signer's context, on the thread that signs.
typedef intptr_t (*C2paTimeStampCallback)(const void* context, const char* url, const unsigned char* query,
                                          uintptr_t size, unsigned char* reply, uintptr_t capacity);

// Whether the caller wants the work to stop: non-zero to stop.
typedef int (*C2paCancelCallback)(const void* context);

// A stream over the caller's callbacks; write and flush may be null for a stream that is only read.
// Null when read or seek is missing. The caller releases it with c2pa_release_stream.
C2paStream* c2pa_create_stream(StreamContext* context, C2paReadCallback read, C2paSeekCallback seek,
                               C2paWriteCallback write, C2paFlushCallback flush);
void c2pa_release_stream(C2paStream* stream);

// A builder over a manifest definition (JSON text); null when the text is not a usable definition.
C2paBuilder* c2pa_builder_from_json(const char* manifestJson);
// Adds the bytes of `stream` under `identifier`, the name by which the definitions refer to a resource. 0 or -1.
int c2pa_builder_add_resource(C2paBuilder* builder, const char* identifier, C2paStream* stream);
// Adds the parent ingredient (JSON text) read from `stream`, a file of the given format. When that file (JPEG, PNG
// or TIFF, whatever its format text says: its bytes tell) carries a manifest store, its active manifest and every
// manifest its ingredients link are validated within fixed bounds, those of them that every reader takes as they
// are are carried into the signed file's store, and the ingredient assertion links the active one and records what
// the validation found; a store that cannot be used, or whose validation would pass a bound, is recorded as such
// and not carried. 0 or -1.
int c2pa_builder_add_ingredient_from_stream(C2paBuilder* builder, const char* ingredientJson, const char* format,
                                            C2paStream* stream);
// Reads the asset of `format` ("jpeg", "jpg", "png", "tiff", "tif" or their media types, in any case) from
// `source`, has the claim signed by `signer` and writes the signed asset to `destination`. The asset is read once:
// it is hashed as it is written, with zeros where the store goes, and the signed store is written over them last.
// A refused asset or signer writes nothing; a failure later (the signing callback, the time stamp) leaves the
// destination without a store, for the caller to throw away. Gives the size of the manifest store, or -1; when
// `manifestBytes` is not null it receives a copy of the store, freed with c2pa_manifest_bytes_free.
int64_t c2pa_builder_sign(C2paBuilder* builder, const char* format, C2paStream* source, C2paStream* destination,
                          C2paSigner* signer, const unsigned char** manifestBytes);
void c2pa_manifest_bytes_free(const unsigned char* manifestBytes);
void c2pa_builder_free(C2paBuilder* builder);
// Gives the builder the caller's cancel flag: the validation of an ingredient and the signing call it (with
// `context`) between their steps, and stop with the error "The work was cancelled." once it answers non-zero.
// 0 or -1.
int c2pa_builder_set_cancel_callback(C2paBuilder* builder, const void* context, C2paCancelCallback callback);

// The root certificates (PEM text, any number) that the authority of a time stamp inside the ingredient's
// manifests must chain to, for the time it states to count when the signing certificate is judged; without them,
// or when it does not chain, the certificate is judged now. Takes effect for an ingredient added after it. 0 or -1.
int c2pa_builder_set_time_stamp_trust(C2paBuilder* builder, const char* trustAnchorsPem);

// A signer whose signatures come from `callback` (called with `context`), for the PEM certificate chain (signing
// certificate first). With a time-stamp authority's address (null or empty for none), every signature carries an
// RFC 3161 time stamp of the claim (a "sigTst" header of the COSE signature), which the authority is asked for
// through the signer's time-stamp callback before the claim is signed; the reply is checked before it is
// embedded, and any failure fails the signing. Null for an algorithm other than PS256 or a chain without a usable
// RSA certificate.
C2paSigner* c2pa_signer_create(const void* context, C2paSignerCallback callback, C2paSigningAlg algorithm,
                               const char* certificateChainPem, const char* timeStampAuthorityUrl);
// Gives the signer the way to its time-stamp authority; a signer with an authority's address and no callback
// fails every signing. 0 or -1.
int c2pa_signer_set_time_stamp_callback(C2paSigner* signer, C2paTimeStampCallback callback);
// The root certificates (PEM text, any number) that the time-stamp authority's certificate must chain to; the
// certificates a token carries serve only as intermediates. A signer with an authority's address and no roots
// fails every signing. 0 or -1.
int c2pa_signer_set_time_stamp_trust(C2paSigner* signer, const char* trustAnchorsPem);
void c2pa_signer_free(C2paSigner* signer);
// Whether the signing certificate (the first of the PEM chain) is one C2PA's certificate profile lets sign claims,
// as the validation of a manifest judges its signer's: 0 when it is, else -1 with what is wrong as the last error.
// Its validity dates are left to the caller, who knows when it signs; the rest of the chain is not judged.
int c2pa_signing_certificate_check(const char* certificateChainPem);

// A reader when `stream` carries a C2PA manifest store; null otherwise. The file's format is taken from its bytes,
// and from `format` only when its bytes do not tell. A store larger than an ingredient's may be (16 MiB) is
// refused before it is read.
C2paReader* c2pa_reader_from_stream(const char* format, C2paStream* stream);
void c2pa_reader_free(C2paReader* reader);
// Validates the manifest store `stream` carries as a reader does (its active manifest and every manifest its
// ingredients link, against the asset's bytes), a time stamp counting only when its authority chains to one of
// `timeStampTrustPem` (PEM text; null or empty for none). Gives JSON text, released with c2pa_release_string:
// {"active_manifest": label, "validation_status": [{"code", "url", "explanation"}, ...]}, every finding, what
// holds included. Null when the stream carries no store (the last error says why).
char* c2pa_reader_validation_json(const char* format, C2paStream* stream, const char* timeStampTrustPem);

// The calling thread's last error text, or null when there is none; release it with c2pa_release_string.
char* c2pa_error(void);
// Makes `text` the calling thread's last error (a signing callback reports its failure this way). 0 or -1.
int c2pa_error_set_last(const char* text);
void c2pa_release_string(char* text);

#ifdef __cplusplus
}
#endif
