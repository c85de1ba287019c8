#pragma once

#include "c2pa.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

// The only code that calls the C2PA library. Library failures become std::runtime_error whose text names the call
// and appends the library's last error text; every library handle is released on every path.
namespace C2paWrapper {

// A signer whose signatures come from a function of the caller (the remote signing service's answer), and whose
// time stamps, when it names a time-stamp authority, come through another (the request to the authority).
class CallbackSigner {
public:
    using SignFunction = std::function<std::vector<unsigned char>(const std::vector<unsigned char>&)>;
    // Carries a DER time-stamp query to the authority's address and gives its DER reply; throws on failure.
    using TimeStampFunction =
        std::function<std::vector<unsigned char>(const std::string& url, const std::vector<unsigned char>& query)>;

    // Signs with PS256 whatever algorithm name is passed. Throws when the library refuses the chain. With an
    // authority's address the library time-stamps each signature through timeStampFunction.
    CallbackSigner(const std::string& algorithm, const std::string& certificateChainPem,
                   const std::string& timeStampAuthorityUrl, SignFunction signFunction,
                   TimeStampFunction timeStampFunction = {});
    ~CallbackSigner();
    CallbackSigner(const CallbackSigner&) = delete;
    CallbackSigner& operator=(const CallbackSigner&) = delete;

    C2paSigner* handle() const { return signer; }
    // The roots (PEM) the time-stamp authority's certificate must chain to. Throws when the library refuses them.
    void setTimeStampTrust(const std::string& trustAnchorsPem);

    // What the library calls: the signature's length, or -1 with the library's last error set. Never throws.
    static intptr_t c_callback(const void* context, const unsigned char* data, uintptr_t length,
                               unsigned char* signature, uintptr_t size);
    // What the library calls for a time stamp: the reply's length, or -1 with the last error set. Never throws.
    static intptr_t c_time_stamp_callback(const void* context, const char* url, const unsigned char* query,
                                          uintptr_t length, unsigned char* reply, uintptr_t size);

private:
    SignFunction signFunction;
    TimeStampFunction timeStampFunction;
    C2paSigner* signer = nullptr;
};

// A manifest made from manifest JSON, which takes the image resources and the ingredient and signs a file.
class Builder {
public:
    explicit Builder(const std::string& manifestJson);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Asked between the steps of the ingredient's validation and before signing: true stops the work, and sign
    // throws.
    void setCancelFunction(std::function<bool()> cancelled);
    // The roots (PEM) the authority of a time stamp in the ingredient's content credentials must chain to for
    // its time to count. Throws when the library refuses them.
    void setTimeStampTrust(const std::string& trustAnchorsPem);

    // Signs the file at sourcePath into a new file at destinationPath (its folder is created when missing), with
    // the ingredient read from ingredientSourcePath. Null pictures add no resource. On failure no destination file
    // is left behind and the source is never changed.
    void sign(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
              CallbackSigner& signer, const std::string& ingredientJson,
              const std::filesystem::path& ingredientSourcePath, const QImage& ingredientThumbnail,
              const QImage& claimThumbnail, const QImage& icon);

private:
    static int c_cancel_callback(const void* context);

    C2paBuilder* builder = nullptr;
    std::function<bool()> cancelFunction;
};

// What our validation finds of a file's content credentials, as a reader makes it: the active manifest's label and
// every finding, what holds included.
struct Validation {
    struct Finding {
        std::string code;
        std::string url;
        std::string explanation;
    };
    std::string activeManifest;
    std::vector<Finding> findings;
};
// Validates the file's manifest store; a time stamp counts only when its authority chains to one of the roots
// (PEM). Throws std::runtime_error when the file carries no store or cannot be read.
Validation validate(const std::filesystem::path& path, const std::string& timeStampTrustPem);

// What C2PA's certificate profile finds wrong with the chain's signing certificate (its first), in the words the
// validation of a signed file uses, its validity dates aside; empty when it may sign claims. Never throws.
std::string signingCertificateProblem(const std::string& certificateChainPem);

// Whether the file carries a manifest store. The format is the extension as written (photo.JPG reads as "JPG").
// Never throws; a missing or unreadable file is false.
bool hasManifest(const std::filesystem::path& path);

// Read-only stream buffer over bytes it does not copy. It offers no repositioning.
class membuf : public std::streambuf {
public:
    membuf(const char* begin, const char* end);
};

class imemstream : public std::istream {
public:
    explicit imemstream(const std::vector<unsigned char>& bytes);

private:
    membuf buffer;
};

// The library's stream callbacks over a standard stream, which is their context: Stream is std::istream for a
// stream that is only read, std::iostream for one that is also written.
template <class Stream>
struct CppStreamImpl {
    static intptr_t reader(StreamContext* context, uint8_t* buffer, intptr_t size);
    static intptr_t seeker(StreamContext* context, intptr_t offset, C2paSeekMode mode);
    static intptr_t writer(StreamContext* context, const uint8_t* data, intptr_t size);
    static intptr_t flusher(StreamContext* context);
};

// Library streams over standard streams; the caller releases them with c2pa_release_stream.
C2paStream* createReadStream(std::istream& stream);
C2paStream* createReadWriteStream(std::iostream& stream);

} // namespace C2paWrapper
