// The C interface: every function catches what the library raises and leaves its text as the last error.
#include "c2pa.h"

#include "AssetEmbedding.h"
#include "AssetSigner.h"
#include "C2paFailure.h"
#include "CertificateChain.h"
#include "Handles.h"
#include "IngredientProvenance.h"
#include "LastError.h"
#include "ManifestStoreView.h"
#include "SigningCredentialCheck.h"
#include "StoreCheck.h"
#include "StreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

using namespace C2pa;

namespace {

// Resources are images; more than this is not one.
constexpr std::int64_t kMaxResourceSize = 64 * 1024 * 1024;

template <class Result, class Function>
Result guarded(Result failed, Function&& function) {
    try {
        return function();
    } catch (const std::bad_alloc&) {
        LastError::set("Out of memory.");
    } catch (const std::exception& error) {
        LastError::set(error.what());
    } catch (...) {
        LastError::set("An unknown error occurred.");
    }
    return failed;
}

void require(const void* pointer, const char* what) {
    if (!pointer)
        throw C2paFailure(std::string(what) + " is missing.");
}

char* copyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

extern "C" {

C2paStream* c2pa_create_stream(StreamContext* context, C2paReadCallback read, C2paSeekCallback seek,
                               C2paWriteCallback write, C2paFlushCallback flush) {
    return guarded<C2paStream*>(nullptr, [&] {
        if (!read || !seek)
            throw C2paFailure("A stream needs read and seek callbacks.");
        return new C2paStream{context, read, seek, write, flush};
    });
}

void c2pa_release_stream(C2paStream* stream) {
    delete stream;
}

C2paBuilder* c2pa_builder_from_json(const char* manifestJson) {
    return guarded<C2paBuilder*>(nullptr, [&] {
        ManifestDefinition definition = ManifestDefinition::parse(manifestJson);
        auto* builder = new C2paBuilder;
        builder->definition = std::move(definition);
        return builder;
    });
}

int c2pa_builder_add_resource(C2paBuilder* builder, const char* identifier, C2paStream* stream) {
    return guarded(-1, [&] {
        require(builder, "The builder");
        require(stream, "The resource stream");
        if (!identifier || !*identifier)
            throw C2paFailure("The resource identifier is missing.");
        QByteArray bytes = readToEnd(stream, kMaxResourceSize);
        if (bytes.isEmpty())
            throw C2paFailure("The resource is empty.");
        builder->resources[QByteArray(identifier)] = std::move(bytes);
        return 0;
    });
}

int c2pa_builder_add_ingredient_from_stream(C2paBuilder* builder, const char* ingredientJson, const char* format,
                                            C2paStream* stream) {
    return guarded(-1, [&] {
        require(builder, "The builder");
        require(stream, "The ingredient stream");
        if (builder->ingredient)
            throw C2paFailure("The builder already has its ingredient.");
        IngredientDefinition ingredient = IngredientDefinition::parse(ingredientJson, format);
        // The ingredient's file must be there and readable; its own bytes are not part of this manifest, but the
        // content credentials it carries are.
        const StreamReader reader(stream);
        if (reader.size() == 0)
            throw C2paFailure("The ingredient's file is empty.");
        reader.read(0, 1);
        ingredient.provenance = IngredientProvenance::of(
            reader, [builder] { return builder->cancelled(); }, QByteArray::fromStdString(builder->timeStampTrust));
        builder->ingredient = std::move(ingredient);
        return 0;
    });
}

int64_t c2pa_builder_sign(C2paBuilder* builder, const char* format, C2paStream* source, C2paStream* destination,
                          C2paSigner* signer, const unsigned char** manifestBytes) {
    if (manifestBytes)
        *manifestBytes = nullptr;
    return guarded<int64_t>(-1, [&]() -> int64_t {
        require(builder, "The builder");
        require(signer, "The signer");
        require(source, "The source stream");
        require(destination, "The destination stream");
        const auto assetFormat = assetFormatFromText(format);
        if (!assetFormat)
            throw C2paFailure(std::string("The format is not supported: ") + (format ? format : ""));
        if (builder->cancelled())
            throw Cancelled();
        const QByteArray store = AssetSigner(*builder, *signer).sign(*assetFormat, source, destination);
        if (manifestBytes) {
            auto* copy = static_cast<unsigned char*>(std::malloc(size_t(store.size())));
            if (!copy)
                throw std::bad_alloc();
            std::memcpy(copy, store.constData(), size_t(store.size()));
            *manifestBytes = copy;
        }
        LastError::clear();
        return store.size();
    });
}

void c2pa_manifest_bytes_free(const unsigned char* manifestBytes) {
    std::free(const_cast<unsigned char*>(manifestBytes));
}

void c2pa_builder_free(C2paBuilder* builder) {
    delete builder;
}

int c2pa_builder_set_cancel_callback(C2paBuilder* builder, const void* context, C2paCancelCallback callback) {
    return guarded(-1, [&] {
        require(builder, "The builder");
        builder->cancel = callback;
        builder->cancelContext = context;
        return 0;
    });
}

int c2pa_builder_set_time_stamp_trust(C2paBuilder* builder, const char* trustAnchorsPem) {
    return guarded(-1, [&] {
        require(builder, "The builder");
        require(trustAnchorsPem, "The time-stamp trust anchors");
        builder->timeStampTrust = trustAnchorsPem;
        return 0;
    });
}

C2paSigner* c2pa_signer_create(const void* context, C2paSignerCallback callback, C2paSigningAlg algorithm,
                               const char* certificateChainPem, const char* timeStampAuthorityUrl) {
    return guarded<C2paSigner*>(nullptr, [&] {
        if (!callback)
            throw C2paFailure("The signing callback is missing.");
        if (algorithm != C2paSigningPs256)
            throw C2paFailure("Only PS256 signatures are supported.");
        require(certificateChainPem, "The certificate chain");
        auto chain = std::make_unique<CertificateChain>(QByteArray(certificateChainPem));
        auto* signer = new C2paSigner;
        signer->context = context;
        signer->callback = callback;
        signer->chain = std::move(chain);
        signer->timeStampAuthorityUrl = timeStampAuthorityUrl ? timeStampAuthorityUrl : "";
        return signer;
    });
}

int c2pa_signer_set_time_stamp_callback(C2paSigner* signer, C2paTimeStampCallback callback) {
    return guarded(-1, [&] {
        require(signer, "The signer");
        require(reinterpret_cast<const void*>(callback), "The time-stamp callback");
        signer->timeStampCallback = callback;
        return 0;
    });
}

int c2pa_signer_set_time_stamp_trust(C2paSigner* signer, const char* trustAnchorsPem) {
    return guarded(-1, [&] {
        require(signer, "The signer");
        require(trustAnchorsPem, "The time-stamp trust anchors");
        signer->timeStampTrust = trustAnchorsPem;
        return 0;
    });
}

void c2pa_signer_free(C2paSigner* signer) {
    delete signer;
}

int c2pa_signing_certificate_check(const char* certificateChainPem) {
    return guarded(-1, [&] {
        require(certificateChainPem, "The certificate chain");
        const QList<QByteArray> chain = CertificateChain::derOf(QByteArray(certificateChainPem));
        if (chain.isEmpty())
            throw C2paFailure("The certificate chain holds no certificate.");
        QByteArrayList problems;
        for (const SigningCredentialCheck::Finding& finding : SigningCredentialCheck::profileOf(chain.first()))
            problems.append(finding.explanation);
        if (!problems.isEmpty())
            throw C2paFailure(problems.join(' ').toStdString());
        return 0;
    });
}

C2paReader* c2pa_reader_from_stream(const char* format, C2paStream* stream) {
    return guarded<C2paReader*>(nullptr, [&]() -> C2paReader* {
        require(stream, "The stream");
        const StreamReader reader(stream);
        auto assetFormat = assetFormatOf(reader);
        if (!assetFormat)
            assetFormat = assetFormatFromText(format);
        if (!assetFormat)
            throw C2paFailure(std::string("The format is not supported: ") + (format ? format : ""));
        // Bounded as every road that takes a store is: a file that claims more is refused before it is read.
        QByteArray store = AssetEmbedding::findStore(*assetFormat, reader, AssetEmbedding::kMaxStore);
        if (store.isEmpty())
            throw C2paFailure("The file carries no manifest store.");
        if (!isManifestStore(store))
            throw C2paFailure("The file's manifest store is malformed.");
        return new C2paReader{std::move(store)};
    });
}

void c2pa_reader_free(C2paReader* reader) {
    delete reader;
}

char* c2pa_reader_validation_json(const char* format, C2paStream* stream, const char* timeStampTrustPem) {
    return guarded<char*>(nullptr, [&]() -> char* {
        // The store as the reader finds it; its failure texts say why there is none.
        const std::unique_ptr<C2paReader> found(c2pa_reader_from_stream(format, stream));
        if (!found)
            throw C2paFailure(LastError::text());
        QByteArray active;
        try {
            active = ManifestStoreView(found->store).manifests().last().label;
        } catch (const C2paFailure&) {
            // The validation below says what is wrong with it.
        }
        const StreamReader reader(stream);
        const IngredientProvenance validation =
            IngredientProvenance::of(reader, {}, QByteArray(timeStampTrustPem ? timeStampTrustPem : ""));
        QJsonArray statuses;
        for (const ValidationStatus& status : validation.statuses)
            statuses.append(QJsonObject{{QStringLiteral("code"), QString::fromUtf8(status.code)},
                                        {QStringLiteral("url"), QString::fromUtf8(status.url)},
                                        {QStringLiteral("explanation"), QString::fromUtf8(status.explanation)}});
        const QJsonObject report{{QStringLiteral("active_manifest"), QString::fromUtf8(active)},
                                 {QStringLiteral("validation_status"), statuses}};
        return copyText(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString());
    });
}

char* c2pa_error(void) {
    return LastError::empty() ? nullptr : copyText(LastError::text());
}

int c2pa_error_set_last(const char* text) {
    LastError::set(text ? text : "");
    return 0;
}

void c2pa_release_string(char* text) {
    std::free(text);
}

} // extern "C"
