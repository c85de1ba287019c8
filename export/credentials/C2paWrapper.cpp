#include "C2paWrapper.h"

#include <QBuffer>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <fstream>
#include <future>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace C2paWrapper {

namespace {

// The wrapper's text, then the library's last error when it has one.
std::string withLibraryError(const std::string& text) {
    char* error = c2pa_error();
    if (!error)
        return text;
    std::string full = text + ": " + error;
    c2pa_release_string(error);
    return full;
}

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error(withLibraryError(text));
}

// Releases a library stream when the scope ends, on every path.
class StreamGuard {
public:
    explicit StreamGuard(C2paStream* stream)
        : stream(stream) {}
    ~StreamGuard() { release(); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    C2paStream* get() const { return stream; }
    void release() {
        if (stream)
            c2pa_release_stream(stream);
        stream = nullptr;
    }

private:
    C2paStream* stream;
};

// Removes the destination file unless the signing went through, so that a failure leaves nothing half-written.
class DestinationFile {
public:
    explicit DestinationFile(const std::filesystem::path& path)
        : path(path) {}
    ~DestinationFile() {
        if (file.is_open())
            file.close();
        if (!kept) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    std::fstream file;
    std::filesystem::path path;
    bool kept = false;
};

// Nothing for a null picture.
std::vector<unsigned char> pngBytes(const QImage& picture) {
    if (picture.isNull())
        return {};
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return std::vector<unsigned char>(encoded.begin(), encoded.end());
}

// A picture's PNG bytes made on a thread of their own, so that two thumbnails are encoded at once; on this thread
// when no thread can be started.
std::future<std::vector<unsigned char>> pngBytesAside(const QImage& picture) {
    const auto encode = [picture] { return pngBytes(picture); };
    try {
        return std::async(std::launch::async, encode);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, encode);
    }
}

void addResource(C2paBuilder* builder, const QImage& picture, const std::vector<unsigned char>& bytes,
                 const char* identifier, const char* failure) {
    if (picture.isNull())
        return;
    imemstream stream(bytes);
    StreamGuard handle(createReadStream(stream));
    if (!handle.get() || c2pa_builder_add_resource(builder, identifier, handle.get()) != 0)
        fail(failure);
}

std::string formatOf(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

CallbackSigner::CallbackSigner(const std::string&, const std::string& certificateChainPem,
                               const std::string& timeStampAuthorityUrl, SignFunction function,
                               TimeStampFunction timeStamps)
    : signFunction(std::move(function))
    , timeStampFunction(std::move(timeStamps)) {
    signer = c2pa_signer_create(this, &CallbackSigner::c_callback, C2paSigningPs256, certificateChainPem.c_str(),
                                timeStampAuthorityUrl.c_str());
    if (!signer)
        fail("Failed to create C2PA Callback Signer.");
    if (timeStampFunction && c2pa_signer_set_time_stamp_callback(signer, &CallbackSigner::c_time_stamp_callback) != 0) {
        c2pa_signer_free(signer);
        signer = nullptr;
        fail("Failed to create C2PA Callback Signer.");
    }
}

void CallbackSigner::setTimeStampTrust(const std::string& trustAnchorsPem) {
    if (c2pa_signer_set_time_stamp_trust(signer, trustAnchorsPem.c_str()) != 0)
        fail("Failed to give the C2PA Callback Signer its time-stamp roots.");
}

CallbackSigner::~CallbackSigner() {
    c2pa_signer_free(signer);
    signer = nullptr;
    signFunction = nullptr;
    timeStampFunction = nullptr;
}

intptr_t CallbackSigner::c_callback(const void* context, const unsigned char* data, uintptr_t length,
                                    unsigned char* signature, uintptr_t size) {
    try {
        const auto* self = static_cast<const CallbackSigner*>(context);
        if (!self || !self->signFunction || (!data && length > 0) || !signature) {
            c2pa_error_set_last("The signing callback was called without its data.");
            return -1;
        }
        const std::vector<unsigned char> signed_ = self->signFunction(std::vector<unsigned char>(data, data + length));
        if (signed_.size() > size) {
            c2pa_error_set_last("Signature buffer is too small.");
            return -1;
        }
        if (!signed_.empty())
            std::memcpy(signature, signed_.data(), signed_.size());
        return intptr_t(signed_.size());
    } catch (const std::exception& error) {
        c2pa_error_set_last(error.what());
    } catch (...) {
        c2pa_error_set_last("An unknown exception occurred in the signing callback.");
    }
    return -1;
}

intptr_t CallbackSigner::c_time_stamp_callback(const void* context, const char* url, const unsigned char* query,
                                               uintptr_t length, unsigned char* reply, uintptr_t size) {
    try {
        const auto* self = static_cast<const CallbackSigner*>(context);
        if (!self || !self->timeStampFunction || !url || (!query && length > 0) || !reply) {
            c2pa_error_set_last("The time-stamp callback was called without its data.");
            return -1;
        }
        const std::vector<unsigned char> answer =
            self->timeStampFunction(url, std::vector<unsigned char>(query, query + length));
        if (answer.size() > size) {
            c2pa_error_set_last("The time-stamp authority's reply is too large.");
            return -1;
        }
        if (!answer.empty())
            std::memcpy(reply, answer.data(), answer.size());
        return intptr_t(answer.size());
    } catch (const std::exception& error) {
        c2pa_error_set_last(error.what());
    } catch (...) {
        c2pa_error_set_last("An unknown exception occurred in the time-stamp callback.");
    }
    return -1;
}

Builder::Builder(const std::string& manifestJson) {
    builder = c2pa_builder_from_json(manifestJson.c_str());
    if (!builder)
        fail("Failed to create C2PA Builder from JSON.");
}

Builder::~Builder() {
    c2pa_builder_free(builder);
}

void Builder::setCancelFunction(std::function<bool()> cancelled) {
    cancelFunction = std::move(cancelled);
    if (c2pa_builder_set_cancel_callback(builder, this, cancelFunction ? &Builder::c_cancel_callback : nullptr) != 0)
        fail("Failed to give the C2PA Builder its cancel flag.");
}

void Builder::setTimeStampTrust(const std::string& trustAnchorsPem) {
    if (c2pa_builder_set_time_stamp_trust(builder, trustAnchorsPem.c_str()) != 0)
        fail("Failed to give the C2PA Builder its time-stamp trust anchors.");
}

int Builder::c_cancel_callback(const void* context) {
    const auto* self = static_cast<const Builder*>(context);
    try {
        return self && self->cancelFunction && self->cancelFunction() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

void Builder::sign(const std::filesystem::path& sourcePath, const std::filesystem::path& destinationPath,
                   CallbackSigner& signer, const std::string& ingredientJson,
                   const std::filesystem::path& ingredientSourcePath, const QImage& ingredientThumbnail,
                   const QImage& claimThumbnail, const QImage& icon) {
    // Encoding a thumbnail takes a good part of the signing's time: the two are encoded side by side, then handed to
    // the library in their order.
    std::future<std::vector<unsigned char>> ingredientBytes = pngBytesAside(ingredientThumbnail);
    const std::vector<unsigned char> claimBytes = pngBytes(claimThumbnail);
    addResource(builder, ingredientThumbnail, ingredientBytes.get(), "c2pa.thumbnail.ingredient",
                "c2pa_builder_add_resource for ingredient thumbnail failed");
    addResource(builder, claimThumbnail, claimBytes, "c2pa.thumbnail.claim",
                "c2pa_builder_add_resource for active manifest thumbnail failed");
    addResource(builder, icon, pngBytes(icon), "c2pa.icon",
                "c2pa_builder_add_resource for claim generator icon failed");

    std::ifstream ingredient(ingredientSourcePath, std::ios::in | std::ios::binary);
    if (!ingredient)
        throw std::runtime_error("Could not open ingredient source file: " + ingredientSourcePath.string());
    StreamGuard ingredientStream(createReadStream(ingredient));
    const std::string ingredientFormat = formatOf(ingredientSourcePath);
    if (!ingredientStream.get() ||
        c2pa_builder_add_ingredient_from_stream(builder, ingredientJson.c_str(), ingredientFormat.c_str(),
                                                ingredientStream.get()) != 0)
        fail("c2pa_builder_add_ingredient_from_stream failed");

    std::ifstream source(sourcePath, std::ios::in | std::ios::binary);
    if (!source)
        throw std::runtime_error("Could not open source file: " + sourcePath.string());
    // Opening the destination truncates it: it must be neither of the files being read.
    if (sameFile(destinationPath, sourcePath) || sameFile(destinationPath, ingredientSourcePath))
        throw std::runtime_error("Could not open destination file: " + destinationPath.string() +
                                 " (it is a file being read)");

    if (destinationPath.has_parent_path())
        std::filesystem::create_directories(destinationPath.parent_path());
    DestinationFile destination(destinationPath);
    destination.file.open(destinationPath, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!destination.file)
        throw std::runtime_error("Could not open destination file: " + destinationPath.string());

    StreamGuard sourceStream(createReadStream(source));
    StreamGuard destinationStream(createReadWriteStream(destination.file));
    if (!sourceStream.get() || !destinationStream.get())
        fail("c2pa_builder_sign failed");
    const std::string format = formatOf(sourcePath);
    const unsigned char* manifestBytes = nullptr;
    const int64_t result = c2pa_builder_sign(builder, format.c_str(), sourceStream.get(), destinationStream.get(),
                                             signer.handle(), &manifestBytes);
    if (manifestBytes)
        c2pa_manifest_bytes_free(manifestBytes);
    if (result < 0)
        fail("c2pa_builder_sign failed");

    destinationStream.release();
    sourceStream.release();
    destination.file.close();
    if (destination.file.fail())
        throw std::runtime_error("Could not write destination file: " + destinationPath.string());
    destination.kept = true;
    source.close();
    ingredientStream.release();
    ingredient.close();
}

Validation validate(const std::filesystem::path& path, const std::string& timeStampTrustPem) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file)
        throw std::runtime_error("Could not open the file to validate: " + path.string());
    StreamGuard stream(createReadStream(file));
    if (!stream.get())
        fail("c2pa_reader_validation_json failed");
    char* json = c2pa_reader_validation_json(formatOf(path).c_str(), stream.get(), timeStampTrustPem.c_str());
    if (!json)
        fail("c2pa_reader_validation_json failed");
    const QJsonObject report = QJsonDocument::fromJson(QByteArray(json)).object();
    c2pa_release_string(json);
    Validation validation;
    validation.activeManifest = report.value(QLatin1String("active_manifest")).toString().toStdString();
    for (const QJsonValue& status : report.value(QLatin1String("validation_status")).toArray()) {
        const QJsonObject finding = status.toObject();
        validation.findings.push_back({finding.value(QLatin1String("code")).toString().toStdString(),
                                       finding.value(QLatin1String("url")).toString().toStdString(),
                                       finding.value(QLatin1String("explanation")).toString().toStdString()});
    }
    return validation;
}

std::string signingCertificateProblem(const std::string& certificateChainPem) {
    if (c2pa_signing_certificate_check(certificateChainPem.c_str()) == 0)
        return {};
    char* error = c2pa_error();
    const std::string problem = error ? error : "The signing certificate cannot be judged.";
    c2pa_release_string(error);
    return problem;
}

bool hasManifest(const std::filesystem::path& path) {
    try {
        std::ifstream file(path, std::ios::in | std::ios::binary);
        if (!file)
            return false;
        const std::string format = formatOf(path);
        StreamGuard stream(createReadStream(file));
        if (!stream.get())
            return false;
        C2paReader* reader = c2pa_reader_from_stream(format.c_str(), stream.get());
        if (reader)
            c2pa_reader_free(reader);
        return reader != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

membuf::membuf(const char* begin, const char* end) {
    char* start = const_cast<char*>(begin);
    setg(start, start, const_cast<char*>(end));
}

imemstream::imemstream(const std::vector<unsigned char>& bytes)
    : std::istream(nullptr)
    , buffer(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data()) + bytes.size()) {
    rdbuf(&buffer);
}

template <class Stream>
intptr_t CppStreamImpl<Stream>::reader(StreamContext* context, uint8_t* buffer, intptr_t size) {
    auto* stream = reinterpret_cast<Stream*>(context);
    if (!stream || size < 0 || (!buffer && size > 0))
        return -1;
    stream->read(reinterpret_cast<char*>(buffer), std::streamsize(size));
    if (stream->bad() || (stream->fail() && !stream->eof()))
        return -1;
    return intptr_t(stream->gcount());
}

template <class Stream>
intptr_t CppStreamImpl<Stream>::seeker(StreamContext* context, intptr_t offset, C2paSeekMode mode) {
    auto* stream = reinterpret_cast<Stream*>(context);
    if (!stream)
        return -1;
    std::ios_base::seekdir direction = std::ios_base::beg;
    if (mode == C2paSeekCurrent)
        direction = std::ios_base::cur;
    else if (mode == C2paSeekEnd)
        direction = std::ios_base::end;
    else if (mode != C2paSeekStart)
        return -1;
    stream->clear();
    stream->seekg(std::streamoff(offset), direction);
    if (stream->fail())
        return -1;
    const std::streampos position = stream->tellg();
    if (position < 0)
        return -1;
    // A stream that is also written keeps its write position with the read position.
    if constexpr (std::is_base_of_v<std::ostream, Stream>) {
        stream->seekp(position);
        if (stream->fail())
            return -1;
    }
    return intptr_t(std::streamoff(position));
}

template <class Stream>
intptr_t CppStreamImpl<Stream>::writer(StreamContext* context, const uint8_t* data, intptr_t size) {
    if constexpr (std::is_base_of_v<std::ostream, Stream>) {
        auto* stream = reinterpret_cast<Stream*>(context);
        if (!stream || size < 0 || (!data && size > 0))
            return -1;
        stream->write(reinterpret_cast<const char*>(data), std::streamsize(size));
        return stream->fail() ? -1 : size;
    } else {
        (void)context, (void)data, (void)size;
        return -1;
    }
}

template <class Stream>
intptr_t CppStreamImpl<Stream>::flusher(StreamContext* context) {
    if constexpr (std::is_base_of_v<std::ostream, Stream>) {
        auto* stream = reinterpret_cast<Stream*>(context);
        if (!stream)
            return -1;
        stream->flush();
        return stream->fail() ? -1 : 0;
    } else {
        (void)context;
        return -1;
    }
}

template struct CppStreamImpl<std::istream>;
template struct CppStreamImpl<std::iostream>;

C2paStream* createReadStream(std::istream& stream) {
    return c2pa_create_stream(reinterpret_cast<StreamContext*>(&stream), &CppStreamImpl<std::istream>::reader,
                              &CppStreamImpl<std::istream>::seeker, nullptr, nullptr);
}

C2paStream* createReadWriteStream(std::iostream& stream) {
    return c2pa_create_stream(reinterpret_cast<StreamContext*>(&stream), &CppStreamImpl<std::iostream>::reader,
                              &CppStreamImpl<std::iostream>::seeker, &CppStreamImpl<std::iostream>::writer,
                              &CppStreamImpl<std::iostream>::flusher);
}

} // namespace C2paWrapper
