#include "ManifestCheck.h"

#include "ActionRules.h"
#include "C2paFailure.h"
#include "CborCheck.h"
#include "ClaimSchema.h"
#include "ClaimSignatureCheck.h"
#include "Digest.h"
#include "SigningCredentialCheck.h"
#include "TimeStampCheck.h"

#include <QCborArray>
#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace C2pa {

namespace {

constexpr int kMaxExclusions = 64;
// A link's URL names at most a manifest's and an assertion's label besides its fixed parts.
constexpr qsizetype kMaxUrl = 2 * ManifestStoreView::kMaxLabel + 64;
const QByteArray kManifestPrefix = "self#jumbf=/c2pa/";
// How cborProblem begins where a map holds a key twice.
const QByteArray kRepeatedKey = "holds a map with the key";

// The hash algorithms C2PA allows, by the names it gives them; any other is none a hash may be made in.
std::optional<Digest::Algorithm> hashAlgorithm(const QString& name) {
    if (name == QLatin1String("sha256"))
        return Digest::Algorithm::Sha256;
    if (name == QLatin1String("sha384"))
        return Digest::Algorithm::Sha384;
    if (name == QLatin1String("sha512"))
        return Digest::Algorithm::Sha512;
    return std::nullopt;
}

// The path of a JUMBF URI, "/c2pa/..." also where it was written without its leading slash (as early stores did).
QByteArray uriPath(const QByteArray& url) {
    QByteArray path = url.startsWith("self#jumbf=") ? url.mid(11) : QByteArray();
    if (path.startsWith("c2pa/"))
        path.prepend('/');
    return path;
}

// The label of the manifest a URI names, whatever part of the manifest it goes on to name (a link to a manifest's
// claim names the manifest too); empty when it names none.
QByteArray manifestLabelOf(const QByteArray& url) {
    const QByteArray path = uriPath(url);
    if (!path.startsWith("/c2pa/"))
        return {};
    const qsizetype slash = path.indexOf('/', 6);
    return slash < 0 ? path.mid(6) : path.mid(6, slash - 6);
}

// An assertion label without the "__n" that tells several instances apart.
QByteArray baseLabel(const QByteArray& label) {
    const qsizetype at = label.lastIndexOf("__");
    return at > 0 ? label.left(at) : label;
}

bool isIdentity(const QByteArray& label) {
    return baseLabel(label) == "cawg.identity";
}

// Whether an identity assertion holds the fields readers decode it by: its signer payload (the assertions it
// refers to and the kind of its signature), its signature and its padding.
bool identityDecodes(const QCborMap& identity) {
    const QCborMap payload = identity.value(QStringLiteral("signer_payload")).toMap();
    return identity.value(QStringLiteral("signer_payload")).isMap() &&
           payload.value(QStringLiteral("referenced_assertions")).isArray() &&
           payload.value(QStringLiteral("sig_type")).isString() &&
           identity.value(QStringLiteral("signature")).isByteArray() &&
           identity.value(QStringLiteral("pad1")).isByteArray();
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

bool isThumbnail(const QByteArray& label) {
    return label.startsWith("c2pa.thumbnail.claim") || label.startsWith("c2pa.thumbnail.ingredient");
}

bool isIngredient(const QByteArray& label) {
    const QByteArray base = baseLabel(label);
    return base == "c2pa.ingredient" || base == "c2pa.ingredient.v2" || base == "c2pa.ingredient.v3";
}

// The actions an update manifest may state: it opens its parent and changes nothing but metadata.
bool updateMayState(const QString& action) {
    return action == QLatin1String("c2pa.opened") || action == QLatin1String("c2pa.edited.metadata") ||
           action == QLatin1String("c2pa.published") || action == QLatin1String("c2pa.redacted");
}

const Jumbf::BoxView* contentBox(const ManifestView::Assertion& assertion, const char* type) {
    for (const Jumbf::BoxView& box : assertion.contents)
        if (box.type == type)
            return &box;
    return nullptr;
}

QByteArray uriOf(const ManifestView& manifest) {
    return kManifestPrefix + manifest.label;
}

QByteArray assertionUri(const ManifestView& manifest, const QByteArray& label) {
    return uriOf(manifest) + "/c2pa.assertions/" + label;
}

} // namespace

ManifestCheck::ManifestCheck(const ManifestStoreView& store, const StreamReader& asset,
                             const QList<ByteRange>& storeRanges, CancelCheck cancelled, QByteArray timeStampRoots)
    : store(store)
    , asset(asset)
    , storeRanges(storeRanges)
    , cancelled(std::move(cancelled))
    , timeStampRoots(std::move(timeStampRoots)) {}

void ManifestCheck::add(const QByteArray& code, const QByteArray& url, const QByteArray& explanation) {
    if (statuses.size() == kMaxStatuses)
        throw LimitExceeded("Its validation gives more than " + std::to_string(kMaxStatuses) + " results.");
    statuses.append({code, url, explanation});
    owners.append(current);
}

void ManifestCheck::refuseStore(Verdict& verdict, const QByteArray& code, const QByteArray& url,
                                const QByteArray& explanation) {
    add(code, url, explanation);
    verdict.readable = verdict.valid = false;
    if (unusableReason.isEmpty())
        unusableReason = explanation + " (" + code + " at " + url + ")";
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

QList<ValidationStatus> ManifestCheck::run(const ManifestView& active) {
    activeManifest = &active;
    // Readers take a store in whole or not at all: a manifest other than the active one without its claim, its
    // claim signature or a claim they can decode, or with a box that is no superbox, leaves them none to read,
    // whether or not anything links it.
    for (const ManifestView& manifest : store.manifests()) {
        if (&manifest == &active || !unusableReason.isEmpty())
            continue;
        const QByteArray name = "The manifest " + manifest.label.left(ManifestStoreView::kMaxLabel) + " of the store";
        if (!manifest.claim) {
            unusableReason = name + " has no claim.";
        } else if (manifest.strayBoxes > 0) {
            unusableReason = name + " holds a box that is no superbox.";
        } else if (manifest.signatures == 0) {
            unusableReason = name + " has no claim signature.";
        } else {
            if (manifest.claim->payloadSize() > kMaxClaim)
                throw LimitExceeded("A claim is larger than " + std::to_string(kMaxClaim) + " bytes.");
            step();
            const QByteArray& problem = claimProblem(manifest);
            // A repeated key is read, each reader in its own way: that is judged where the manifest is validated.
            if (!problem.isEmpty() && !problem.startsWith(kRepeatedKey))
                unusableReason = name + " has a claim that is no CBOR map readers can decode.";
        }
    }
    Verdict& verdict = validate(active);
    if (!verdict.claimRead)
        return ownFindings();
    // The other update manifests on the way are held to the same rules, before any binding is taken from them.
    for (const ManifestView& manifest : store.manifests()) {
        const auto other = verdicts.find(&manifest);
        if (&manifest != &active && manifest.update && other != verdicts.end() && other->second.claimRead) {
            current = &manifest;
            checkUpdateRules(manifest, other->second);
        }
    }
    // The active manifest's binding is its own finding, also where it is its parent's.
    current = &active;
    if (active.update) {
        checkUpdate(active, verdict);
    } else if (verdict.bindings.isEmpty()) {
        // A standard manifest that binds nothing is a claim readers reject: they take no store with it.
        refuseStore(verdict, "claim.hardBindings.missing", uriOf(active) + "/" + active.claimLabel,
                    "The claim names no hard binding.");
    } else if (verdict.bindings.size() > 1) {
        add("assertion.multipleHardBindings", uriOf(active) + "/c2pa.assertions",
            "The claim names several hard bindings.");
    } else {
        checkBinding(active, *verdict.bindings.first(), verdict.claimAlgorithm, false);
    }
    // Nor do they take a store whose ingredients link round in a loop, whatever the links' hashes say.
    for (const auto& entry : verdicts)
        if (onLoop(entry.first) && unusableReason.isEmpty())
            unusableReason = "Its ingredients link round in a loop, through the manifest " + entry.first->label + ".";
    return ownFindings();
}

QList<ValidationStatus> ManifestCheck::ownFindings() const {
    QList<ValidationStatus> own;
    for (qsizetype i = 0; i < statuses.size(); ++i)
        if (!owners[i] || owners[i] == activeManifest)
            own.append(statuses[i]);
    return own;
}

QList<IngredientDelta> ManifestCheck::ingredientDeltas() const {
    // Each manifest's failures, found once; many ingredient assertions may take in one manifest, so that the deltas
    // together are held to as many results as a validation gives.
    std::map<const ManifestView*, QList<qsizetype>> failures;
    for (qsizetype i = 0; i < statuses.size(); ++i)
        if (owners[i] && owners[i] != activeManifest && isFailureCode(statuses[i].code))
            failures[owners[i]].append(i);
    QList<IngredientDelta> deltas;
    int left = kMaxStatuses;
    for (const Reached& ingredient : reached) {
        const auto found = failures.find(ingredient.target);
        if (found == failures.end())
            continue;
        IngredientDelta delta{ingredient.assertionUri, {}};
        for (const qsizetype i : found->second)
            if (!ingredient.recordedFailures.count(statuses[i].code) && left-- > 0)
                delta.statuses.append(statuses[i]);
        if (!delta.statuses.isEmpty())
            deltas.append(std::move(delta));
        if (left <= 0)
            break;
    }
    return deltas;
}

bool ManifestCheck::onLoop(const ManifestView* start) const {
    std::set<const ManifestView*> seen;
    QList<const ManifestView*> next = verdicts.at(start).links;
    while (!next.isEmpty()) {
        const ManifestView* manifest = next.takeLast();
        if (manifest == start)
            return true;
        const auto found = manifest ? verdicts.find(manifest) : verdicts.end();
        if (found != verdicts.end() && seen.insert(manifest).second)
            next += found->second.links;
    }
    return false;
}

QList<const ManifestView*> ManifestCheck::carriable() const {
    std::set<const ManifestView*> kept;
    for (const auto& [manifest, verdict] : verdicts)
        if (verdict.readable && verdict.carriable && !onLoop(manifest))
            kept.insert(manifest);
    // A manifest whose link would lead nowhere in the new store goes too, and so may, in turn, one that links it.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = kept.begin(); it != kept.end();) {
            const QList<const ManifestView*>& links = verdicts.at(*it).links;
            const bool dangles = std::any_of(links.begin(), links.end(),
                                             [&](const ManifestView* target) { return !kept.count(target); });
            it = dangles ? kept.erase(it) : std::next(it);
            changed = changed || dangles;
        }
    }
    QList<const ManifestView*> manifests;
    for (const ManifestView& manifest : store.manifests())
        if (kept.count(&manifest))
            manifests.append(&manifest);
    return manifests;
}

ManifestCheck::Verdict& ManifestCheck::validate(const ManifestView& manifest) {
    auto [entry, first] = verdicts.try_emplace(&manifest);
    Verdict& verdict = entry->second;
    if (!first)
        return verdict; // validated already, or being validated further up a loop of links
    step();
    // What is found from here on is this manifest's own, until its ingredients' manifests are validated in turn.
    struct Owner {
        const ManifestView*& current;
        const ManifestView* const previous;
        ~Owner() { current = previous; }
    } owner{current, current};
    current = &manifest;
    // Parts besides its assertion store, claim and signature, which the standard lets readers pass over, some
    // readers take for a second claim, and a box that is no superbox for a store they cannot read once it is no
    // longer the active manifest: such a manifest is judged, and not carried.
    if (manifest.strayBoxes > 0 || manifest.otherParts > 0)
        verdict.carriable = false;
    QCborMap claim;
    if (!readClaim(manifest, verdict, claim))
        return verdict;
    checkSignature(manifest, verdict, store.payload(*manifest.claim));
    checkAssertionContents(manifest, verdict);

    step();
    QList<std::pair<QCborValue, bool>> references; // each link, and whether it is of a gathered assertion
    for (const char* key : {"assertions", "created_assertions", "gathered_assertions"}) {
        const QCborArray listed = claim.value(QLatin1String(key)).toArray(); // kMaxReferences at most in all
        for (const QCborValue reference : listed)
            references.append({reference, key == std::string("gathered_assertions")});
    }
    std::set<const ManifestView::Assertion*> gathered;
    for (const auto& [reference, isGathered] : references) {
        step();
        const ManifestView::Assertion* assertion = checkReference(manifest, verdict, reference.toMap());
        if (!assertion || verdict.linked.contains(assertion))
            continue;
        verdict.linked.append(assertion);
        if (isGathered)
            gathered.insert(assertion);
        if (isHardBinding(assertion->label))
            verdict.bindings.append(assertion);
    }
    const QList<Ingredient> ingredients = readIngredients(manifest, verdict);
    checkActions(manifest, verdict, gathered, ingredients);
    // The ingredients' own manifests, once this manifest's links have been checked.
    for (const Ingredient& ingredient : ingredients)
        checkIngredient(manifest, verdict, ingredient);
    return verdict;
}

bool ManifestCheck::readClaim(const ManifestView& manifest, Verdict& verdict, QCborMap& claim) {
    const QByteArray base = uriOf(manifest);
    auto refuse = [&](const QByteArray& code, const QByteArray& url, const QByteArray& explanation) {
        refuseStore(verdict, code, url, explanation);
        verdict.claimRead = false;
        return false;
    };
    if (!manifest.addressable())
        return refuse("claim.missing", base, "The manifest's label holds a '/', so no URI can name the manifest.");
    if (!manifest.claim)
        return refuse("claim.missing", base + "/c2pa.claim", "The manifest has no claim.");
    if (manifest.claims > 1)
        return refuse("claim.multiple", base + "/" + manifest.claimLabel, "The manifest holds more than one claim.");
    if (manifest.signatures > 1)
        return refuse("claimSignature.missing", base + "/c2pa.signature",
                      "The manifest holds more than one claim signature, so the one its claim names cannot be told.");
    if (manifest.claim->payloadSize() > kMaxClaim)
        throw LimitExceeded("Its claim is larger than " + std::to_string(kMaxClaim) + " bytes.");
    const QByteArray& problem = claimProblem(manifest);
    if (problem.startsWith(kRepeatedKey)) {
        // Readers take the claim, each in its own way: it is not carried, and its findings hold for none.
        add("claim.cbor.invalid", base + "/" + manifest.claimLabel, "The claim " + problem + ".");
        verdict.carriable = verdict.valid = verdict.claimRead = false;
        return false;
    }
    if (!problem.isEmpty())
        return refuse("claim.cbor.invalid", base + "/" + manifest.claimLabel, "The claim " + problem + ".");
    const QCborMap read = QCborValue::fromCbor(store.payload(*manifest.claim)).toMap();
    qsizetype links = 0;
    for (const char* key : {"assertions", "created_assertions", "gathered_assertions"})
        links += read.value(QLatin1String(key)).toArray().size();
    if (links > kMaxReferences)
        throw LimitExceeded("Its claim links more than " + std::to_string(kMaxReferences) + " assertions.");
    const bool v2 = manifest.claimLabel != "c2pa.claim";
    if (const QByteArray schema = claimSchemaProblem(read, v2); !schema.isEmpty())
        return refuse("claim.malformed", base + "/" + manifest.claimLabel, "The claim " + schema + ".");
    // The claim's algorithm is the one its links fall back on; readers take no store whose claim, of either
    // version, names none, even where every link names its own.
    if (!read.value(QStringLiteral("alg")).isString())
        return refuse("algorithm.unsupported", base + "/" + manifest.claimLabel, "The claim names no hash algorithm.");
    claim = read;
    verdict.claimVersion = v2 ? 2 : 1;
    verdict.claimAlgorithm = claim.value(QStringLiteral("alg")).toString();
    return true;
}

void ManifestCheck::checkSignature(const ManifestView& manifest, Verdict& verdict, const QByteArray& claimBytes) {
    const QByteArray where = uriOf(manifest) + "/c2pa.signature";
    if (!manifest.signature) {
        add("claimSignature.missing", where, "The manifest has no claim signature.");
        verdict.readable = verdict.valid = false;
        return;
    }
    if (manifest.signature->payloadSize() > kMaxSignature)
        throw LimitExceeded("Its claim signature is larger than " + std::to_string(kMaxSignature) + " bytes.");
    const ClaimSignatureCheck signature = ClaimSignatureCheck::of(store.payload(*manifest.signature), claimBytes);
    add(signature.code(), where, signature.explanation);
    if (signature.outcome == ClaimSignatureCheck::Outcome::Missing)
        verdict.readable = false; // not a COSE_Sign1 structure a reader takes
    if (signature.outcome != ClaimSignatureCheck::Outcome::Validated) {
        verdict.valid = false;
        // Readers judge the certificate of a signature that does not match too: one whose key C2PA does not let
        // sign claims (DSA, Ed448) can match nothing, and that is what is told of it.
        if (signature.outcome == ClaimSignatureCheck::Outcome::Mismatch)
            for (const SigningCredentialCheck::Finding& finding :
                 SigningCredentialCheck::of(signature.certificate, QDateTime::currentDateTimeUtc()))
                add(finding.code, where, finding.explanation);
        return;
    }
    // The certificate is judged at the time a trusted time stamp vouches for, else now.
    QDateTime when = QDateTime::currentDateTimeUtc();
    bool stamped = false;
    if (signature.timeStamps > 1) {
        add("timeStamp.malformed", where, "The claim signature carries more than one time stamp.");
    } else if (signature.timeStamps == 1) {
        step();
        const TimeStampCheck stamp = TimeStampCheck::of(signature.timeStamp, signature.timeStamped, timeStampRoots);
        for (const TimeStampCheck::Finding& finding : stamp.findings)
            add(finding.code, where, finding.explanation);
        // A claim v1 was made when the standard asked no trust of a time stamp's authority: the time of a stamp
        // that holds counts for it as it does for the readers of that version.
        stamped =
            stamp.outcome == TimeStampCheck::Outcome::Trusted || (verdict.claimVersion == 1 && stamp.time.isValid());
        if (stamped)
            when = stamp.time;
    }
    for (const SigningCredentialCheck::Finding& finding :
         SigningCredentialCheck::of(signature.certificate, when, stamped))
        add(finding.code, where, finding.explanation);
}

void ManifestCheck::checkAssertionContents(const ManifestView& manifest, Verdict& verdict) {
    // A label that more than one assertion has: a link to it cannot tell which it names, and readers differ on it.
    for (const QByteArray& label : manifest.duplicateLabels) {
        add("assertion.missing", assertionUri(manifest, label),
            "The manifest holds more than one assertion labelled " + label + ", so a link cannot tell which it names.");
        verdict.carriable = verdict.valid = false;
    }
    // Readers decode every assertion of a manifest they read: one that does not decode leaves the manifest unread.
    for (const ManifestView::Assertion& assertion : manifest.assertions) {
        step();
        if (isThumbnail(assertion.label) &&
            (assertion.typeUuid != Jumbf::embeddedFileType || !contentBox(assertion, "bidb"))) {
            add("general.error", assertionUri(manifest, assertion.label),
                "The thumbnail assertion holds no embedded file, which readers take a thumbnail for.");
            verdict.carriable = verdict.valid = false;
            unreadable.insert(&assertion);
        } else if (const Jumbf::BoxView* cbor = contentBox(assertion, "cbor")) {
            if (const QByteArray problem = cborProblem(store.payloadView(*cbor)); !problem.isEmpty()) {
                refuseStore(verdict, "assertion.cbor.invalid", assertionUri(manifest, assertion.label),
                            "The assertion's CBOR " + problem + ".");
                unreadable.insert(&assertion);
            } else if (isIdentity(assertion.label)) {
                if (cbor->payloadSize() > kMaxDecoded)
                    throw LimitExceeded("An identity assertion is larger than " + std::to_string(kMaxDecoded) +
                                        " bytes.");
                if (!identityDecodes(QCborValue::fromCbor(store.payload(*cbor)).toMap())) {
                    add("assertion.required.missing", assertionUri(manifest, assertion.label),
                        "The identity assertion lacks a field readers decode it by.");
                    verdict.carriable = verdict.valid = false;
                    unreadable.insert(&assertion);
                }
            }
        } else if (const Jumbf::BoxView* json = contentBox(assertion, "json")) {
            if (json->payloadSize() > kMaxDecoded)
                throw LimitExceeded("A JSON assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
            QJsonParseError error;
            QJsonDocument::fromJson(store.payload(*json), &error);
            if (error.error != QJsonParseError::NoError) {
                refuseStore(verdict, "assertion.json.invalid", assertionUri(manifest, assertion.label),
                            "The assertion's JSON does not parse.");
                unreadable.insert(&assertion);
            }
        }
    }
}

const ManifestView::Assertion* ManifestCheck::checkReference(const ManifestView& manifest, Verdict& verdict,
                                                             const QCborMap& reference) {
    const QCborValue urlValue = reference.value(QStringLiteral("url"));
    const QByteArray url = urlValue.isString() ? urlValue.toString().toUtf8() : QByteArray();
    if (url.size() > kMaxUrl)
        throw LimitExceeded("A link of its claim is longer than " + std::to_string(kMaxUrl) + " bytes.");
    QByteArray path = uriPath(url);
    if (path.startsWith("/c2pa/")) {
        const qsizetype slash = path.indexOf('/', 6);
        if (slash <= 6 || path.mid(6, slash - 6) != manifest.label) {
            add("assertion.outsideManifest", url, "A hashed link of the claim leads outside its manifest.");
            // Carried without the manifest it leads into, the link would lead nowhere.
            verdict.valid = verdict.carriable = false;
            return nullptr;
        }
        path = path.mid(slash + 1);
    }
    const QByteArray label = path.startsWith("c2pa.assertions/") ? path.mid(16) : QByteArray();
    const QByteArray where = uriOf(manifest) + "/" + path;
    // A link to a label several assertions have leads to none of them: that was recorded with the labels.
    const ManifestView::Assertion* assertion =
        label.isEmpty() || manifest.duplicateLabels.contains(label) ? nullptr : manifest.assertion(label);
    if (!assertion) {
        // Readers take no store whose claim links an assertion it does not hold.
        if (!manifest.duplicateLabels.contains(label))
            refuseStore(verdict, "assertion.missing", where, "A hashed link of the claim leads to no assertion.");
        verdict.valid = false;
        return nullptr;
    }
    const auto algorithm = hashAlgorithm(reference.value(QStringLiteral("alg")).toString(verdict.claimAlgorithm));
    if (!algorithm) {
        // Readers report such a link each in their own way: the manifest is not carried.
        add("algorithm.unsupported", where, "A hashed link of the claim uses a hash C2PA does not allow.");
        verdict.valid = verdict.carriable = false;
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
        // Before the standard's first version a link hashed the assertion's content alone: such a store is not
        // one of the standard's, and readers take none from it.
        const Jumbf::BoxView* content = assertion->contents.isEmpty() ? nullptr : &assertion->contents.first();
        if (content)
            charge(content->payloadSize());
        if (content && Digest::hash(store.payloadView(*content), *algorithm) ==
                           reference.value(QStringLiteral("hash")).toByteArray()) {
            refuseStore(verdict, "assertion.hashedURI.mismatch", where,
                        "The store is of before the standard's first version: its links hash assertions' contents.");
            return assertion;
        }
        add("assertion.hashedURI.mismatch", where);
        verdict.valid = false;
        return assertion;
    }
    add("assertion.hashedURI.match", where);
    return assertion;
}

bool ManifestCheck::linkHolds(const QCborMap& link, const QByteArray& target, const QString& defaultAlgorithm) {
    // Made in the algorithm the link names, else in the default; none holds in an algorithm C2PA does not allow.
    const auto algorithm = hashAlgorithm(link.value(QStringLiteral("alg")).toString(defaultAlgorithm));
    if (!algorithm)
        return false;
    charge(target.size());
    return Digest::hash(target, *algorithm) == link.value(QStringLiteral("hash")).toByteArray();
}

bool ManifestCheck::manifestLinkHolds(const QCborMap& link, const ManifestView& target) {
    // The manifest's box hashed in the algorithm of its own claim, whatever the link names, as readers hash it; or,
    // as links made before the standard's version 1.3 were, its claim alone, in the algorithm the link names.
    const QString& algorithm = claimAlgorithmOf(target);
    if (const auto boxAlgorithm = hashAlgorithm(algorithm)) {
        charge(target.box.payloadSize());
        if (Digest::hash(store.payloadView(target.box), *boxAlgorithm) ==
            link.value(QStringLiteral("hash")).toByteArray())
            return true;
    }
    return target.claim && linkHolds(link, store.payload(*target.claim), algorithm);
}

std::optional<Digest::Algorithm> ManifestCheck::linkAlgorithm(const ManifestView& manifest) {
    return hashAlgorithm(claimAlgorithmOf(manifest));
}

const QString& ManifestCheck::claimAlgorithmOf(const ManifestView& manifest) {
    auto [entry, first] = algorithms.try_emplace(&manifest, QStringLiteral("sha256"));
    if (!first || !manifest.claim || manifest.claim->payloadSize() > kMaxClaim)
        return entry->second;
    if (claimProblem(manifest).isEmpty())
        entry->second = QCborValue::fromCbor(store.payload(*manifest.claim))
                            .toMap()
                            .value(QStringLiteral("alg"))
                            .toString(QStringLiteral("sha256"));
    return entry->second;
}

const QByteArray& ManifestCheck::claimProblem(const ManifestView& manifest) {
    auto [entry, first] = claimProblems.try_emplace(&manifest);
    if (first) {
        const QByteArrayView bytes = store.payloadView(*manifest.claim);
        entry->second = cborProblem(bytes);
        if (entry->second.isEmpty() && !isCborMap(bytes))
            entry->second = "is not a CBOR map";
    }
    return entry->second;
}

QList<ManifestCheck::Ingredient> ManifestCheck::readIngredients(const ManifestView& manifest, Verdict& verdict) {
    QList<Ingredient> ingredients;
    for (const ManifestView::Assertion* assertion : verdict.linked) {
        const Jumbf::BoxView* cbor = isIngredient(assertion->label) ? contentBox(*assertion, "cbor") : nullptr;
        if (!cbor || unreadable.count(assertion))
            continue;
        step();
        if (cbor->payloadSize() > kMaxDecoded)
            throw LimitExceeded("An ingredient assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
        const QCborMap content = QCborValue::fromCbor(store.payload(*cbor)).toMap();
        const QByteArray where = assertionUri(manifest, assertion->label);
        // Readers refuse an ingredient whose relationship they cannot name, and one without the texts its version's
        // schema requires: a title and a format before v3, and an instance ID in v1.
        Ingredient ingredient{assertion, content.value(QStringLiteral("relationship")).toString(), {}, {}};
        const bool named = ingredient.relationship == QLatin1String("parentOf") ||
                           ingredient.relationship == QLatin1String("componentOf") ||
                           ingredient.relationship == QLatin1String("inputTo");
        const QByteArray base = baseLabel(assertion->label);
        const bool v3 = base == "c2pa.ingredient.v3";
        auto text = [&](const char* key) { return content.value(QLatin1String(key)).isString(); };
        const bool described =
            v3 || (text("dc:title") && text("dc:format") && (base != "c2pa.ingredient" || text("instanceID")));
        if (!named || !described) {
            refuseStore(verdict, "assertion.ingredient.malformed", where,
                        named ? "The ingredient lacks a title, format or instance ID text its version requires."
                              : "The ingredient names no relationship C2PA has.");
            unreadable.insert(assertion);
            continue;
        }
        ingredient.link = content.value(QStringLiteral("activeManifest")).toMap();
        if (ingredient.link.isEmpty())
            ingredient.link = content.value(QStringLiteral("c2pa_manifest")).toMap();
        // A v3 ingredient with a manifest says what its validation found.
        if (v3 && content.contains(QLatin1String("activeManifest")) &&
            !content.contains(QLatin1String("validationResults"))) {
            add("assertion.ingredient.malformed", where, "The ingredient records no validationResults.");
            verdict.valid = false;
        }
        // What its signer recorded of its manifest: validationStatus before v3, the active manifest's failures of
        // validationResults in v3.
        const QCborArray recorded = v3 ? content.value(QStringLiteral("validationResults"))
                                             .toMap()
                                             .value(QStringLiteral("activeManifest"))
                                             .toMap()
                                             .value(QStringLiteral("failure"))
                                             .toArray()
                                       : content.value(QStringLiteral("validationStatus")).toArray();
        for (const QCborValue status : recorded) {
            const QByteArray code = status.toMap().value(QStringLiteral("code")).toString().toUtf8();
            if (isFailureCode(code) && ingredient.recordedFailures.size() < std::size_t(kMaxStatuses))
                ingredient.recordedFailures.insert(code.left(kMaxUrl));
        }
        ingredients.append(std::move(ingredient));
    }
    return ingredients;
}

void ManifestCheck::checkActions(const ManifestView& manifest, Verdict& verdict,
                                 const std::set<const ManifestView::Assertion*>& gathered,
                                 const QList<Ingredient>& ingredients) {
    QList<ActionRules::Listed> listed;
    bool schemaHolds = true;
    for (const ManifestView::Assertion* assertion : verdict.linked) {
        if (!isActions(assertion->label) || unreadable.count(assertion))
            continue;
        step();
        const Jumbf::BoxView* cbor = contentBox(*assertion, "cbor");
        if (cbor && cbor->payloadSize() > kMaxDecoded)
            throw LimitExceeded("An actions assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
        QList<Action> actions;
        const QByteArray problem =
            cbor ? readActions(QCborValue::fromCbor(store.payload(*cbor)).toMap(), actions, verdict.claimVersion)
                 : QByteArray("is not CBOR");
        if (!problem.isEmpty()) {
            refuseStore(verdict, "assertion.action.malformed", assertionUri(manifest, assertion->label),
                        "The actions assertion " + problem + ".");
            unreadable.insert(assertion);
            schemaHolds = false;
            continue;
        }
        listed.append({assertion->label, gathered.count(assertion) > 0, std::move(actions)});
    }
    if (!schemaHolds)
        return; // readers take none of the manifest's actions, so their rules say nothing either
    auto relationshipOf = [&](const QByteArray& label) {
        for (const Ingredient& ingredient : ingredients)
            if (ingredient.assertion->label == label)
                return ingredient.relationship;
        return QString();
    };
    auto redaction = [&](const QByteArray& url) {
        const QByteArray path = url.startsWith(kManifestPrefix) ? url.mid(kManifestPrefix.size()) : QByteArray();
        const qsizetype slash = path.indexOf('/');
        const ManifestView* target = store.manifest(slash < 0 ? path : path.left(slash));
        if (path.isEmpty() || !target)
            return ActionRules::Redaction::NoManifest;
        const QByteArray marker = "/c2pa.assertions/";
        const qsizetype at = path.indexOf(marker);
        const QByteArray label = at < 0 ? QByteArray() : path.mid(at + marker.size());
        for (const QByteArray& link : claimLinks(*target))
            if (!label.isEmpty() && link.endsWith("c2pa.assertions/" + label))
                return ActionRules::Redaction::Listed;
        return ActionRules::Redaction::NotListed;
    };
    bool refused = false;
    const ActionRules rules(manifest.label, verdict.claimVersion, manifest.update, relationshipOf, redaction);
    for (const ValidationStatus& status : rules.check(listed, refused)) {
        if (refused)
            refuseStore(verdict, status.code, status.url, status.explanation);
        else
            add(status.code, status.url, status.explanation);
        verdict.valid = false;
    }
}

const QList<QByteArray>& ManifestCheck::claimLinks(const ManifestView& manifest) {
    auto [entry, first] = links.try_emplace(&manifest);
    if (!first || !manifest.claim || manifest.claim->payloadSize() > kMaxClaim)
        return entry->second;
    step();
    const QByteArrayView bytes = store.payloadView(*manifest.claim);
    if (!cborProblem(bytes).isEmpty())
        return entry->second;
    const QCborMap claim = QCborValue::fromCbor(bytes.toByteArray()).toMap();
    for (const char* key : {"assertions", "created_assertions", "gathered_assertions"})
        for (const QCborValue link : claim.value(QLatin1String(key)).toArray())
            entry->second.append(link.toMap().value(QStringLiteral("url")).toString().toUtf8());
    return entry->second;
}

void ManifestCheck::checkIngredient(const ManifestView& manifest, Verdict& verdict, const Ingredient& ingredient) {
    step();
    const QByteArray where = assertionUri(manifest, ingredient.assertion->label);
    const bool parentOf = ingredient.relationship == QLatin1String("parentOf");
    ++verdict.ingredients;
    if (parentOf)
        ++verdict.parents;
    const QCborMap& link = ingredient.link;
    if (link.isEmpty())
        return; // an ingredient without content credentials of its own
    const QByteArray url = link.value(QStringLiteral("url")).toString().toUtf8();
    if (url.size() > kMaxUrl)
        throw LimitExceeded("An ingredient's link is longer than " + std::to_string(kMaxUrl) + " bytes.");
    // A link names the manifest by its label, and may go on to name a part of it (its claim, as update manifests
    // of the reference implementation write it): the link's hash says what of the manifest it covers.
    const QByteArray label = manifestLabelOf(url);
    const ManifestView* target = label.isEmpty() ? nullptr : store.manifest(label);
    if (target == &manifest) {
        // A manifest that is its own ingredient is a loop of one link: readers take no store that holds one.
        refuseStore(verdict, "ingredient.manifest.missing", where, "The ingredient's link leads to its own manifest.");
        return;
    }
    if (!target) {
        add("ingredient.manifest.missing", where, "The ingredient's link leads to no manifest of the store.");
        verdict.valid = false;
        verdict.links.append(nullptr);
        return;
    }
    verdict.links.append(target);
    reached.append({where, target, ingredient.recordedFailures});
    const QByteArray targetUri = uriOf(*target);
    const bool holds = manifestLinkHolds(link, *target);
    if (holds)
        add("ingredient.manifest.validated", targetUri);
    else
        add("ingredient.manifest.mismatch", targetUri, "The ingredient's link does not match the manifest it names.");
    if (!holds)
        verdict.valid = false;
    if (parentOf && !verdict.parent) {
        verdict.parent = target;
        verdict.parentLinkHolds = holds;
    }
    // An ingredient of a claim v2 links its manifest's claim signature too, for validators that check it by that
    // link instead of the manifest's hash; readers check it by the manifest's hash, which covers the signature.
    validate(*target);
}

bool ManifestCheck::checkUpdateRules(const ManifestView& manifest, Verdict& verdict) {
    const QByteArray base = uriOf(manifest);
    auto invalid = [&](const QByteArray& explanation) {
        add("manifest.update.invalid", base, explanation);
        verdict.valid = false;
        return false;
    };
    // An update manifest binds nothing itself, shows no new picture and changes nothing but metadata.
    for (const ManifestView::Assertion* assertion : verdict.linked) {
        if (isHardBinding(assertion->label))
            return invalid("The update manifest has a hard binding of its own.");
        if (assertion->label.startsWith("c2pa.thumbnail.claim"))
            return invalid("The update manifest has a claim thumbnail.");
        const Jumbf::BoxView* cbor = isActions(assertion->label) ? contentBox(*assertion, "cbor") : nullptr;
        if (!cbor || unreadable.count(assertion))
            continue;
        if (cbor->payloadSize() > kMaxDecoded)
            throw LimitExceeded("An actions assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
        const QCborArray actions =
            QCborValue::fromCbor(store.payload(*cbor)).toMap().value(QStringLiteral("actions")).toArray();
        for (const QCborValue action : actions) {
            const QString name = action.toMap().value(QStringLiteral("action")).toString();
            if (!updateMayState(name))
                return invalid("The update manifest states the action " + name.toUtf8().left(64) +
                               ", which an update manifest may not.");
        }
    }
    if (verdict.ingredients != 1 || verdict.parents != 1) {
        add("manifest.update.wrongParents", base + "/" + manifest.claimLabel,
            "The update manifest does not have exactly one ingredient, its parent.");
        verdict.valid = false;
        return false;
    }
    return true;
}

void ManifestCheck::checkUpdate(const ManifestView& manifest, Verdict& verdict) {
    const QByteArray base = uriOf(manifest);
    if (!checkUpdateRules(manifest, verdict))
        return;
    // Its binding is its parent's, further back through a line of updates, and counts only when every manifest on
    // the way validated whole and was linked by the hash its child holds. Only a manifest before its child can be
    // its parent: that also ends any loop of updates.
    const ManifestView* child = &manifest;
    const Verdict* childVerdict = &verdict;
    for (;;) {
        const ManifestView* parent = childVerdict->parent;
        if (!parent || parent->box.offset >= child->box.offset) {
            add("claim.hardBindings.missing", base + "/" + manifest.claimLabel,
                "The update manifest's parent is not a manifest of the store before it.");
            return;
        }
        const auto parentVerdict = verdicts.find(parent);
        if (!childVerdict->parentLinkHolds || parentVerdict == verdicts.end() || !parentVerdict->second.valid) {
            add("claim.hardBindings.missing", base + "/" + manifest.claimLabel,
                "The update manifest's parent does not validate as a whole, so its hard binding does not count.");
            return;
        }
        if (!parent->update) {
            const Verdict& owner = parentVerdict->second;
            if (owner.bindings.size() != 1) {
                add(owner.bindings.isEmpty() ? "claim.hardBindings.missing" : "assertion.multipleHardBindings",
                    uriOf(*parent) + "/" + parent->claimLabel,
                    "The update manifest's parent has no single hard binding.");
                return;
            }
            checkBinding(*parent, *owner.bindings.first(), owner.claimAlgorithm, true);
            return;
        }
        child = parent;
        childVerdict = &parentVerdict->second;
    }
}

void ManifestCheck::checkBinding(const ManifestView& owner, const ManifestView::Assertion& binding,
                                 const QString& claimAlgorithm, bool storeGrew) {
    const QByteArray where = assertionUri(owner, binding.label);
    if (unreadable.count(&binding))
        return; // its CBOR was refused: no verdict on bytes that two readers would hash differently
    if (baseLabel(binding.label) != "c2pa.hash.data") {
        add("general.error", where, "The hard binding " + binding.label + " is not one this library checks.");
        return;
    }
    const Jumbf::BoxView* cbor = contentBox(binding, "cbor");
    if (cbor && cbor->payloadSize() > kMaxDecoded)
        throw LimitExceeded("Its data hash assertion is larger than " + std::to_string(kMaxDecoded) + " bytes.");
    const QCborMap content = cbor ? QCborValue::fromCbor(store.payload(*cbor)).toMap() : QCborMap();
    const auto algorithm = hashAlgorithm(content.value(QStringLiteral("alg")).toString(claimAlgorithm));
    if (!algorithm) {
        add("algorithm.unsupported", where, "The data hash uses a hash C2PA does not allow.");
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
