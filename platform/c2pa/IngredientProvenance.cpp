#include "IngredientProvenance.h"

#include "AssetEmbedding.h"
#include "C2paFailure.h"
#include "ClaimSignatureCheck.h"
#include "ManifestStoreView.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>

#include <algorithm>
#include <optional>

namespace C2pa {

namespace {

constexpr int kMaxExclusions = 64;

std::optional<QCryptographicHash::Algorithm> hashAlgorithm(const QString& name) {
    if (name == QLatin1String("sha256"))
        return QCryptographicHash::Sha256;
    if (name == QLatin1String("sha384"))
        return QCryptographicHash::Sha384;
    if (name == QLatin1String("sha512"))
        return QCryptographicHash::Sha512;
    return std::nullopt;
}

// An assertion label without the "__n" that tells several instances apart.
QByteArray baseLabel(const QByteArray& label) {
    const qsizetype at = label.lastIndexOf("__");
    return at > 0 ? label.left(at) : label;
}

bool isHardBinding(const QByteArray& label) {
    const QByteArray base = baseLabel(label);
    return base == "c2pa.hash.data" || base == "c2pa.hash.boxes" || base == "c2pa.hash.collection.data" ||
           base.startsWith("c2pa.hash.bmff");
}

QCborMap cborContent(const ManifestStoreView& store, const ManifestView::Assertion& assertion) {
    for (const Jumbf::BoxView& box : assertion.contents)
        if (box.type == "cbor") {
            QCborParserError error;
            const QCborValue value = QCborValue::fromCbor(store.payload(box), &error);
            if (error.error == QCborError::NoError)
                return value.toMap();
        }
    return {};
}

// Validates one manifest of a store against the asset that carries the store.
class ManifestCheck {
public:
    ManifestCheck(const ManifestStoreView& store, const ManifestView& manifest, const StreamReader& asset)
        : store(store)
        , manifest(manifest)
        , asset(asset)
        , base("self#jumbf=/c2pa/" + manifest.label) {}

    QList<ValidationStatus> run() {
        if (!manifest.claim) {
            add("claim.missing", base + "/c2pa.claim", "The manifest has no claim.");
            return statuses;
        }
        const QByteArray claimBytes = store.payload(*manifest.claim);
        if (!manifest.signature) {
            add("claimSignature.missing", base + "/c2pa.signature", "The manifest has no claim signature.");
        } else {
            const ClaimSignatureCheck signature =
                ClaimSignatureCheck::of(store.payload(*manifest.signature), claimBytes);
            add(signature.code(), base + "/c2pa.signature", signature.explanation);
        }
        QCborParserError error;
        const QCborValue claimValue = QCborValue::fromCbor(claimBytes, &error);
        if (error.error != QCborError::NoError || !claimValue.isMap()) {
            add("claim.cbor.invalid", base + "/" + manifest.claimLabel, "The claim is not a CBOR map.");
            return statuses;
        }
        const QCborMap claim = claimValue.toMap();
        const QString claimAlgorithm = claim.value(QStringLiteral("alg")).toString(QStringLiteral("sha256"));
        QCborArray references = claim.value(QStringLiteral("assertions")).toArray();
        for (const char* key : {"created_assertions", "gathered_assertions"})
            for (const QCborValue reference : claim.value(QLatin1String(key)).toArray())
                references.append(reference);

        QList<const ManifestView::Assertion*> bindings;
        for (const QCborValue reference : references) {
            const ManifestView::Assertion* assertion = checkReference(reference.toMap(), claimAlgorithm);
            if (assertion && isHardBinding(assertion->label))
                bindings.append(assertion);
        }
        if (bindings.isEmpty() && !manifest.update)
            add("claim.hardBindings.missing", base + "/" + manifest.claimLabel, "The claim names no hard binding.");
        else if (bindings.size() > 1)
            add("assertion.multipleHardBindings", base + "/c2pa.assertions", "The claim names several hard bindings.");
        else if (bindings.size() == 1)
            checkBinding(*bindings.first(), claimAlgorithm);
        return statuses;
    }

private:
    void add(const QByteArray& code, const QByteArray& url, const QByteArray& explanation = {}) {
        statuses.append({code, url, explanation});
    }

    // Resolves a hashed reference of the claim and compares its hash; the assertion when it was found.
    const ManifestView::Assertion* checkReference(const QCborMap& reference, const QString& claimAlgorithm) {
        const QByteArray url = reference.value(QStringLiteral("url")).toString().toUtf8();
        QByteArray path = url.startsWith("self#jumbf=") ? url.mid(11) : QByteArray();
        const ManifestView* owner = &manifest;
        if (path.startsWith("/c2pa/")) {
            const qsizetype slash = path.indexOf('/', 6);
            owner = slash > 6 ? store.manifest(path.mid(6, slash - 6)) : nullptr;
            path = slash > 6 ? path.mid(slash + 1) : QByteArray();
        }
        const QByteArray label = path.startsWith("c2pa.assertions/") ? path.mid(16) : QByteArray();
        const ManifestView::Assertion* assertion = owner && !label.isEmpty() ? owner->assertion(label) : nullptr;
        const QByteArray where = owner ? "self#jumbf=/c2pa/" + owner->label + "/" + path : url;
        if (!assertion) {
            add("assertion.missing", where, "A hashed link of the claim leads to no assertion.");
            return nullptr;
        }
        const auto algorithm =
            hashAlgorithm(reference.value(QStringLiteral("alg")).toString(claimAlgorithm));
        if (!algorithm) {
            add("algorithm.unsupported", where, "A hashed link uses a hash C2PA does not name.");
            return assertion;
        }
        const bool matches = QCryptographicHash::hash(store.payload(assertion->box), *algorithm) ==
                             reference.value(QStringLiteral("hash")).toByteArray();
        add(matches ? "assertion.hashedURI.match" : "assertion.hashedURI.mismatch", where);
        return assertion;
    }

    void checkBinding(const ManifestView::Assertion& binding, const QString& claimAlgorithm) {
        const QByteArray where = base + "/c2pa.assertions/" + binding.label;
        if (baseLabel(binding.label) != "c2pa.hash.data") {
            add("general.error", where, "The hard binding " + binding.label + " is not one this library checks.");
            return;
        }
        const QCborMap content = cborContent(store, binding);
        const auto algorithm = hashAlgorithm(content.value(QStringLiteral("alg")).toString(claimAlgorithm));
        if (!algorithm) {
            add("algorithm.unsupported", where, "The data hash uses a hash C2PA does not name.");
            return;
        }
        const QCborArray exclusions = content.value(QStringLiteral("exclusions")).toArray();
        if (exclusions.size() > kMaxExclusions) {
            add("assertion.dataHash.mismatch", where, "The data hash excludes more ranges than a file needs.");
            return;
        }
        QList<std::pair<std::int64_t, std::int64_t>> ranges;
        for (const QCborValue exclusion : exclusions) {
            const std::int64_t start = exclusion.toMap().value(QStringLiteral("start")).toInteger(-1);
            const std::int64_t length = exclusion.toMap().value(QStringLiteral("length")).toInteger(-1);
            if (!asset.has(start, length)) {
                add("assertion.dataHash.mismatch", where, "The data hash excludes bytes the file does not have.");
                return;
            }
            ranges.append({start, length});
        }
        std::sort(ranges.begin(), ranges.end());
        QCryptographicHash hash(*algorithm);
        std::int64_t at = 0;
        for (const auto& [start, length] : ranges) {
            if (start < at) {
                add("assertion.dataHash.mismatch", where, "The data hash's exclusions overlap.");
                return;
            }
            asset.forEachBlock(at, start - at, [&](const QByteArray& block) { hash.addData(block); });
            at = start + length;
        }
        asset.forEachBlock(at, asset.size() - at, [&](const QByteArray& block) { hash.addData(block); });
        if (hash.result() == content.value(QStringLiteral("hash")).toByteArray())
            add("assertion.dataHash.match", where);
        else
            add("assertion.dataHash.mismatch", where, "The file's bytes are not those the manifest was made over.");
    }

    const ManifestStoreView& store;
    const ManifestView& manifest;
    const StreamReader& asset;
    const QByteArray base;
    QList<ValidationStatus> statuses;
};

} // namespace

IngredientProvenance IngredientProvenance::of(AssetFormat format, const StreamReader& asset) {
    IngredientProvenance provenance;
    QByteArray storeBytes;
    try {
        storeBytes = AssetEmbedding::findStore(format, asset, kMaxStore);
    } catch (const StoreFailure& failure) {
        provenance.statuses.append({"general.error", "self#jumbf=/c2pa",
                                    QByteArray("The ingredient's manifest store cannot be read: ") + failure.what()});
        return provenance;
    } catch (const C2paFailure&) {
        return provenance; // a file whose structure hides no store that could be found: as one without a store
    }
    if (storeBytes.isEmpty())
        return provenance;
    std::optional<ManifestStoreView> store;
    try {
        store.emplace(storeBytes);
    } catch (const StoreFailure& failure) {
        provenance.statuses.append({"general.error", "self#jumbf=/c2pa",
                                    QByteArray("The ingredient's manifest store cannot be read: ") + failure.what()});
        return provenance;
    }
    for (const ManifestView& manifest : store->manifests())
        provenance.manifests.append(Jumbf::box("jumb", store->payload(manifest.box)));
    const ManifestView& active = store->manifests().last();
    provenance.activeLabel = active.label;
    provenance.activeHash = QCryptographicHash::hash(store->payload(active.box), QCryptographicHash::Sha256);
    provenance.statuses = ManifestCheck(*store, active, asset).run();
    return provenance;
}

} // namespace C2pa
