#include "ManifestCheck.h"

#include "C2paFailure.h"
#include "ClaimSignatureCheck.h"
#include "Digest.h"
#include "SigningCredentialCheck.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>

#include <algorithm>
#include <optional>
#include <string>

namespace C2pa {

namespace {

constexpr int kMaxExclusions = 64;
// A link's URL names at most a manifest's and an assertion's label besides its fixed parts.
constexpr qsizetype kMaxUrl = 2 * ManifestStoreView::kMaxLabel + 64;

std::optional<Digest::Algorithm> hashAlgorithm(const QString& name) {
    if (name == QLatin1String("sha256"))
        return Digest::Algorithm::Sha256;
    if (name == QLatin1String("sha384"))
        return Digest::Algorithm::Sha384;
    if (name == QLatin1String("sha512"))
        return Digest::Algorithm::Sha512;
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

bool isActions(const QByteArray& label) {
    const QByteArray base = baseLabel(label);
    return base == "c2pa.actions" || base == "c2pa.actions.v2";
}

bool isIngredient(const QByteArray& label) {
    const QByteArray base = baseLabel(label);
    return base == "c2pa.ingredient" || base == "c2pa.ingredient.v2" || base == "c2pa.ingredient.v3";
}

const Jumbf::BoxView* cborBox(const ManifestView::Assertion& assertion) {
    for (const Jumbf::BoxView& box : assertion.contents)
        if (box.type == "cbor")
            return &box;
    return nullptr;
}

// Whether bytes are one well-formed CBOR item and nothing more; walked without building it, so that an assertion
// of millions of items costs no memory.
bool isOneCborItem(QByteArrayView bytes) {
    QCborStreamReader reader(reinterpret_cast<const quint8*>(bytes.data()), bytes.size());
    if (!reader.next(64))
        return false;
    return reader.lastError() == QCborError::NoError && reader.currentOffset() == bytes.size();
}

} // namespace

ManifestCheck::ManifestCheck(const ManifestStoreView& store, const StreamReader& asset,
                             const QList<ByteRange>& storeRanges, CancelCheck cancelled)
    : store(store)
    , asset(asset)
    , storeRanges(storeRanges)
    , cancelled(std::move(cancelled)) {}

void ManifestCheck::add(const QByteArray& code, const QByteArray& url, const QByteArray& explanation) {
    if (statuses.size() == kMaxStatuses)
        throw LimitExceeded("Its validation gives more than " + std::to_string(kMaxStatuses) + " results.");
    statuses.append({code, url, explanation});
}

void ManifestCheck::step() const {
    if (cancelled && cancelled())
        throw Cancelled();
}

void ManifestCheck::charge(std::int64_t bytes) {
    hashed += bytes;
    if (hashed > kMaxHashed)
        throw LimitExceeded("Its validation would hash more than " + std::to_string(kMaxHashed) + " bytes.");
}

QList<ValidationStatus> ManifestCheck::run(const ManifestView& manifest) {
    step();
    const QByteArray base = "self#jumbf=/c2pa/" + manifest.label;
    if (!manifest.claim) {
        add("claim.missing", base + "/c2pa.claim", "The manifest has no claim.");
        return statuses;
    }
    if (manifest.claim->payloadSize() > kMaxClaim)
        throw LimitExceeded("Its claim is larger than " + std::to_string(kMaxClaim) + " bytes.");
    const QByteArray claimBytes = store.payload(*manifest.claim);
    if (!manifest.signature) {
        add("claimSignature.missing", base + "/c2pa.signature", "The manifest has no claim signature.");
    } else {
        if (manifest.signature->payloadSize() > kMaxSignature)
            throw LimitExceeded("Its claim signature is larger than " + std::to_string(kMaxSignature) + " bytes.");
        const ClaimSignatureCheck signature = ClaimSignatureCheck::of(store.payload(*manifest.signature), claimBytes);
        add(signature.code(), base + "/c2pa.signature", signature.explanation);
        if (signature.outcome == ClaimSignatureCheck::Outcome::Validated) {
            // The certificate is judged at the time a time stamp vouches for, else now.
            const QDateTime when =
                signature.stampedAt.isValid() ? signature.stampedAt : QDateTime::currentDateTimeUtc();
            for (const SigningCredentialCheck::Finding& finding :
                 SigningCredentialCheck::of(signature.certificate, when))
                add(finding.code, base + "/c2pa.signature", finding.explanation);
        }
    }
    step();
    QCborParserError error;
    const QCborValue claimValue = QCborValue::fromCbor(claimBytes, &error);
    if (error.error != QCborError::NoError || !claimValue.isMap()) {
        add("claim.cbor.invalid", base + "/" + manifest.claimLabel, "The claim is not a CBOR map.");
        return statuses;
    }
    const QCborMap claim = claimValue.toMap();
    const QString claimAlgorithm = claim.value(QStringLiteral("alg")).toString(QStringLiteral("sha256"));
    QList<QCborValue> references;
    for (const char* key : {"assertions", "created_assertions", "gathered_assertions"}) {
        const QCborArray listed = claim.value(QLatin1String(key)).toArray();
        if (references.size() + listed.size() > kMaxReferences)
            throw LimitExceeded("Its claim links more than " + std::to_string(kMaxReferences) + " assertions.");
        for (const QCborValue reference : listed)
            references.append(reference);
    }

    QList<const ManifestView::Assertion*> linked;
    QList<const ManifestView::Assertion*> bindings;
    for (const QCborValue& reference : references) {
        step();
        const ManifestView::Assertion* assertion = checkReference(manifest, reference.toMap(), claimAlgorithm);
        if (!assertion || linked.contains(assertion))
            continue;
        linked.append(assertion);
        if (isHardBinding(assertion->label))
            bindings.append(assertion);
    }
    if (manifest.update) {
        // An update manifest binds nothing itself and states no actions: its parent's binding is the asset's.
        for (const ManifestView::Assertion* assertion : linked)
            if (isHardBinding(assertion->label) || isActions(assertion->label)) {
                add("manifest.update.invalid", base + "/" + manifest.claimLabel,
                    "The update manifest has a hard binding or actions.");
                return statuses;
            }
        checkUpdateBinding(manifest, linked);
    } else if (bindings.isEmpty()) {
        add("claim.hardBindings.missing", base + "/" + manifest.claimLabel, "The claim names no hard binding.");
    } else if (bindings.size() > 1) {
        add("assertion.multipleHardBindings", base + "/c2pa.assertions", "The claim names several hard bindings.");
    } else {
        checkBinding(manifest, *bindings.first(), claimAlgorithm, false);
    }
    return statuses;
}

const ManifestView::Assertion* ManifestCheck::checkReference(const ManifestView& manifest, const QCborMap& reference,
                                                             const QString& claimAlgorithm) {
    const QCborValue urlValue = reference.value(QStringLiteral("url"));
    const QByteArray url = urlValue.isString() ? urlValue.toString().toUtf8() : QByteArray();
    if (url.size() > kMaxUrl)
        throw LimitExceeded("A link of its claim is longer than " + std::to_string(kMaxUrl) + " bytes.");
    QByteArray path = url.startsWith("self#jumbf=") ? url.mid(11) : QByteArray();
    if (path.startsWith("/c2pa/")) {
        const qsizetype slash = path.indexOf('/', 6);
        if (slash <= 6 || path.mid(6, slash - 6) != manifest.label) {
            add("assertion.outsideManifest", url, "A hashed link of the claim leads outside its manifest.");
            return nullptr;
        }
        path = path.mid(slash + 1);
    }
    const QByteArray label = path.startsWith("c2pa.assertions/") ? path.mid(16) : QByteArray();
    const QByteArray where = "self#jumbf=/c2pa/" + manifest.label + "/" + path;
    const ManifestView::Assertion* assertion = label.isEmpty() ? nullptr : manifest.assertion(label);
    if (!assertion) {
        add("assertion.missing", where, "A hashed link of the claim leads to no assertion.");
        return nullptr;
    }
    const auto algorithm = hashAlgorithm(reference.value(QStringLiteral("alg")).toString(claimAlgorithm));
    if (!algorithm) {
        add("algorithm.unsupported", where, "A hashed link uses a hash C2PA does not name.");
        return assertion;
    }
    auto cached = hashes.find({assertion, int(*algorithm)});
    if (cached == hashes.end()) {
        charge(assertion->box.payloadSize());
        cached = hashes
                     .emplace(std::pair{assertion, int(*algorithm)},
                              Digest::hash(store.payloadView(assertion->box), *algorithm))
                     .first;
    }
    if (cached->second != reference.value(QStringLiteral("hash")).toByteArray()) {
        add("assertion.hashedURI.mismatch", where);
        return assertion;
    }
    add("assertion.hashedURI.match", where);
    // An assertion whose CBOR does not decode has not the contents its label requires.
    if (const Jumbf::BoxView* cbor = cborBox(*assertion)) {
        auto decoded = decodes.find(assertion);
        if (decoded == decodes.end()) {
            step();
            decoded = decodes.emplace(assertion, isOneCborItem(store.payloadView(*cbor))).first;
            if (!decoded->second)
                add("assertion.required.missing", where, "The assertion's CBOR does not decode.");
        }
    }
    return assertion;
}

void ManifestCheck::checkUpdateBinding(const ManifestView& manifest,
                                       const QList<const ManifestView::Assertion*>& linked) {
    const QByteArray base = "self#jumbf=/c2pa/" + manifest.label;
    // The one parent ingredient, and the manifest its link leads to.
    QList<QCborMap> parents;
    for (const ManifestView::Assertion* assertion : linked) {
        const Jumbf::BoxView* cbor = isIngredient(assertion->label) ? cborBox(*assertion) : nullptr;
        if (!cbor)
            continue;
        if (cbor->payloadSize() > kMaxDecoded)
            throw LimitExceeded("An ingredient assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
        const QCborMap ingredient = QCborValue::fromCbor(store.payload(*cbor)).toMap();
        if (ingredient.value(QStringLiteral("relationship")).toString() == QLatin1String("parentOf"))
            parents.append(ingredient);
    }
    if (parents.size() != 1) {
        add("manifest.update.wrongParents", base + "/" + manifest.claimLabel,
            "The update manifest does not have exactly one parent ingredient.");
        return;
    }
    QCborMap link = parents.first().value(QStringLiteral("activeManifest")).toMap();
    if (link.isEmpty())
        link = parents.first().value(QStringLiteral("c2pa_manifest")).toMap();
    const QByteArray url = link.value(QStringLiteral("url")).toString().toUtf8();
    const QByteArray prefix = "self#jumbf=/c2pa/";
    const ManifestView* parent = url.startsWith(prefix) ? store.manifest(url.mid(prefix.size())) : nullptr;
    // Only a manifest before this one can be its parent: that also ends any loop of updates.
    if (!parent || parent->box.offset >= manifest.box.offset) {
        add("claim.hardBindings.missing", base + "/" + manifest.claimLabel,
            "The update manifest's parent is not a manifest of the store before it.");
        return;
    }
    step();
    if (!parent->claim || parent->claim->payloadSize() > kMaxClaim) {
        add("claim.hardBindings.missing", base + "/" + manifest.claimLabel,
            "The update manifest's parent has no claim that can be read.");
        return;
    }
    const QCborMap parentClaim = QCborValue::fromCbor(store.payload(*parent->claim)).toMap();
    const QString algorithm = parentClaim.value(QStringLiteral("alg")).toString(QStringLiteral("sha256"));
    const QByteArray parentBase = "self#jumbf=/c2pa/" + parent->label;
    if (parent->update) {
        // Its binding is again its own parent's: checked the same way, one manifest further back.
        QList<const ManifestView::Assertion*> parentLinked;
        for (const ManifestView::Assertion& assertion : parent->assertions)
            if (isIngredient(assertion.label))
                parentLinked.append(&assertion);
        checkUpdateBinding(*parent, parentLinked);
        return;
    }
    QList<const ManifestView::Assertion*> bindings;
    for (const ManifestView::Assertion& assertion : parent->assertions)
        if (isHardBinding(assertion.label))
            bindings.append(&assertion);
    if (bindings.size() != 1) {
        add(bindings.isEmpty() ? "claim.hardBindings.missing" : "assertion.multipleHardBindings",
            parentBase + "/" + parent->claimLabel, "The update manifest's parent has no single hard binding.");
        return;
    }
    checkBinding(*parent, *bindings.first(), algorithm, true);
}

void ManifestCheck::checkBinding(const ManifestView& owner, const ManifestView::Assertion& binding,
                                 const QString& claimAlgorithm, bool storeGrew) {
    const QByteArray where = "self#jumbf=/c2pa/" + owner.label + "/c2pa.assertions/" + binding.label;
    if (baseLabel(binding.label) != "c2pa.hash.data") {
        add("general.error", where, "The hard binding " + binding.label + " is not one this library checks.");
        return;
    }
    const Jumbf::BoxView* cbor = cborBox(binding);
    if (cbor && cbor->payloadSize() > kMaxDecoded)
        throw LimitExceeded("Its data hash assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
    const QCborMap content = cbor ? QCborValue::fromCbor(store.payload(*cbor)).toMap() : QCborMap();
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
    QList<ByteRange> ranges;
    for (const QCborValue exclusion : exclusions) {
        const std::int64_t start = exclusion.toMap().value(QStringLiteral("start")).toInteger(-1);
        const std::int64_t length = exclusion.toMap().value(QStringLiteral("length")).toInteger(-1);
        if (!asset.has(start, length)) {
            add("assertion.dataHash.mismatch", where, "The data hash excludes bytes the file does not have.");
            return;
        }
        ranges.append({start, length});
    }
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) {
        return a.start < b.start || (a.start == b.start && a.length < b.length);
    });
    for (qsizetype i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].start + ranges[i - 1].length) {
            add("assertion.dataHash.mismatch", where, "The data hash's exclusions overlap.");
            return;
        }
    // A manifest made before an update manifest joined the store excluded the store as it was then: the store has
    // grown where it is, and what follows it has moved by as much.
    if (storeGrew && storeRanges.size() == 1) {
        const ByteRange& now = storeRanges.first();
        for (qsizetype i = 0; i < ranges.size(); ++i)
            if (ranges[i].start == now.start && ranges[i].length <= now.length) {
                const std::int64_t grown = now.length - ranges[i].length;
                ranges[i].length = now.length;
                for (qsizetype j = i + 1; j < ranges.size(); ++j)
                    ranges[j].start += grown;
                break;
            }
    }
    // The bytes left out of the hash are exactly the store's, with its containers: an exclusion anywhere else would
    // leave bytes that could be changed unnoticed (a segment slipped into room the store gave up, pixels).
    FoundStore excluded;
    for (const ByteRange& range : ranges)
        if (range.length > 0)
            excluded.addRange(range.start, range.length);
    if (excluded.ranges != storeRanges) {
        add("assertion.dataHash.mismatch", where,
            "The data hash's exclusions are not exactly where the file carries its manifest store.");
        return;
    }
    Digest hash(*algorithm);
    std::int64_t at = 0;
    auto hashUpTo = [&](std::int64_t end) {
        charge(end - at);
        asset.forEachBlock(at, end - at, [&](const QByteArray& block) {
            step();
            hash.addData(block);
        });
    };
    for (const ByteRange& range : ranges) {
        hashUpTo(range.start);
        at = range.start + range.length;
    }
    hashUpTo(asset.size());
    if (hash.result() == content.value(QStringLiteral("hash")).toByteArray())
        add("assertion.dataHash.match", where);
    else
        add("assertion.dataHash.mismatch", where, "The file's bytes are not those the manifest was made over.");
}

} // namespace C2pa
