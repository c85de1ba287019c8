#pragma once

#include "AssetEmbedding.h"
#include "Digest.h"
#include "ManifestStoreView.h"
#include "StreamReader.h"
#include "ValidationStatus.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace C2pa {

// Whether the caller asked for the work to stop; read between the steps of a validation.
using CancelCheck = std::function<bool()>;

// Validates the active manifest of a store against the asset that carries the store, and every manifest its
// ingredients link, recursively (each manifest once, so that a loop of links ends): the structure a reader takes
// one way only (one claim, one claim signature, assertion labels used once, CBOR without a repeated key and within
// kMaxCborNesting), what readers read at all (a claim within its version's schema, actions, ingredients and
// thumbnails of the types the standard gives them), the standard's rules on actions (ActionRules), the claim
// signature and its signing certificate, judged at the time of a trusted time stamp or else now, every hashed link
// of a claim (each assertion hashed once, found through the manifest's index) in the algorithm it names or else its
// claim's, each one C2PA allows, each ingredient's link to its manifest (the manifest's box in the algorithm of the
// manifest's own claim, or the older way, its claim), and the active manifest's hard binding over the asset's bytes,
// whose exclusions must be exactly where the asset holds the store. An update manifest's binding is its parent's, and
// counts only once the parent has validated as a whole; every update manifest reached is held to the rules for
// update manifests. Every bound is checked before the
// work it limits: beyond one the check throws LimitExceeded, and Cancelled when the cancel check says so.
class ManifestCheck {
public:
    static constexpr int kMaxReferences = 1024;                       // hashed links of one claim
    static constexpr int kMaxStatuses = 2 * kMaxReferences + 32;      // statuses of one validation
    static constexpr qsizetype kMaxClaim = 1 << 20;                   // bytes of a claim's CBOR
    static constexpr qsizetype kMaxSignature = 1 << 20;               // bytes of a claim signature's CBOR
    static constexpr qsizetype kMaxDecoded = 1 << 20;                 // bytes of an assertion decoded whole
    static constexpr std::int64_t kMaxHashed = std::int64_t(1) << 30; // bytes hashed, store and asset together

    // timeStampRoots: the root certificates (PEM) a time stamp's authority must chain to for its time to count.
    ManifestCheck(const ManifestStoreView& store, const StreamReader& asset, const QList<ByteRange>& storeRanges,
                  CancelCheck cancelled, QByteArray timeStampRoots = {});

    // The active manifest's own findings, with those on the store as a whole: what is recorded of it. What the
    // manifests its ingredients link came to is theirs, recorded by whoever took them in (ingredientDeltas).
    QList<ValidationStatus> run(const ManifestView& active);
    // For each ingredient assertion reached whose manifest's own findings hold a failure that the assertion does
    // not record, those failures; in the order the assertions were reached.
    QList<IngredientDelta> ingredientDeltas() const;
    // The manifests the run validated whose structure a reader takes as it is, that no loop of ingredient links
    // passes through and whose ingredients link only such manifests, in the store's order: the ones that may be
    // carried into another store without leaving a link there that leads nowhere or round in a loop.
    QList<const ManifestView*> carriable() const;
    // Why readers take no store at all from these bytes (a manifest besides the active one without its claim or
    // with a bare box, a claim or an assertion they cannot decode, a claim that names no hash algorithm, a store of
    // before the standard's first version, links in a loop, a manifest that is its own ingredient); empty when they
    // read one. The validation's findings then say nothing a reader would: the store is not there.
    const QByteArray& unusable() const { return unusableReason; }
    // The algorithm a link to the manifest must be made in for readers to take it: its claim's; none when the claim
    // names one C2PA does not allow.
    std::optional<Digest::Algorithm> linkAlgorithm(const ManifestView& manifest);

private:
    struct Verdict {
        bool readable = true;             // its structure is what every reader takes the same way
        bool carriable = true;            // readers read it, and read it as valid or not the same way
        bool valid = true;                // its signature, its links and its ingredients' links hold
        bool claimRead = true;            // its claim could be read at all
        QList<const ManifestView*> links; // the manifests its ingredients link; null for a link that leads nowhere
        QString claimAlgorithm;
        int claimVersion = 1;
        QList<const ManifestView::Assertion*> linked;
        QList<const ManifestView::Assertion*> bindings;
        const ManifestView* parent = nullptr; // the manifest its parentOf ingredient links
        int parents = 0;                      // its parentOf ingredients
        int ingredients = 0;
        bool parentLinkHolds = false;
    };

    // What validation takes from an ingredient assertion, read once.
    struct Ingredient {
        const ManifestView::Assertion* assertion = nullptr;
        QString relationship;
        QCborMap link;                         // to its manifest; empty when it has none
        std::set<QByteArray> recordedFailures; // the failure codes it records of its manifest
    };
    // An ingredient assertion and the manifest its link leads to.
    struct Reached {
        QByteArray assertionUri;
        const ManifestView* target = nullptr;
        std::set<QByteArray> recordedFailures;
    };

    void add(const QByteArray& code, const QByteArray& url, const QByteArray& explanation = {});
    QList<ValidationStatus> ownFindings() const;
    // Records a finding after which readers take no store at all.
    void refuseStore(Verdict& verdict, const QByteArray& code, const QByteArray& url, const QByteArray& explanation);
    bool onLoop(const ManifestView* start) const;
    void step() const;
    void charge(std::int64_t bytes);
    Verdict& validate(const ManifestView& manifest);
    bool readClaim(const ManifestView& manifest, Verdict& verdict, QCborMap& claim);
    void checkSignature(const ManifestView& manifest, Verdict& verdict, const QByteArray& claimBytes);
    void checkAssertionContents(const ManifestView& manifest, Verdict& verdict);
    const ManifestView::Assertion* checkReference(const ManifestView& manifest, Verdict& verdict,
                                                  const QCborMap& reference);
    QList<Ingredient> readIngredients(const ManifestView& manifest, Verdict& verdict);
    void checkActions(const ManifestView& manifest, Verdict& verdict,
                      const std::set<const ManifestView::Assertion*>& gathered, const QList<Ingredient>& ingredients);
    const QList<QByteArray>& claimLinks(const ManifestView& manifest);
    void checkIngredient(const ManifestView& manifest, Verdict& verdict, const Ingredient& ingredient);
    bool linkHolds(const QCborMap& link, const QByteArray& target, const QString& defaultAlgorithm);
    bool manifestLinkHolds(const QCborMap& link, const ManifestView& target);
    const QString& claimAlgorithmOf(const ManifestView& manifest);
    // Why the manifest's claim (there, and of at most kMaxClaim bytes) is no CBOR map every reader decodes the same
    // way; empty when it is one.
    const QByteArray& claimProblem(const ManifestView& manifest);
    bool checkUpdateRules(const ManifestView& manifest, Verdict& verdict);
    void checkUpdate(const ManifestView& manifest, Verdict& verdict);
    void checkBinding(const ManifestView& owner, const ManifestView::Assertion& binding, const QString& claimAlgorithm,
                      bool storeGrew);

    const ManifestStoreView& store;
    const StreamReader& asset;
    const QList<ByteRange> storeRanges;
    const CancelCheck cancelled;
    const QByteArray timeStampRoots;
    QList<ValidationStatus> statuses;
    QList<const ManifestView*> owners;     // whose finding each status is; null for the store's as a whole
    const ManifestView* current = nullptr; // the manifest being validated
    const ManifestView* activeManifest = nullptr;
    QList<Reached> reached;
    QByteArray unusableReason;
    std::int64_t hashed = 0;
    // Assertions whose contents a reader could not take one way only: nothing is concluded from them.
    std::set<const ManifestView::Assertion*> unreadable;
    // Each assertion's hash under each algorithm, computed once however often it is linked.
    std::map<std::pair<const ManifestView::Assertion*, int>, QByteArray> hashes;
    // The urls of the links each manifest's claim lists, for the manifests an action names.
    std::map<const ManifestView*, QList<QByteArray>> links;
    // The hash algorithm each manifest's claim names, for the links to it.
    std::map<const ManifestView*, QString> algorithms;
    // What is wrong with each manifest's claim as CBOR, found once however often it is asked.
    std::map<const ManifestView*, QByteArray> claimProblems;
    // What each manifest reached came to; one is there from the moment its validation starts.
    std::map<const ManifestView*, Verdict> verdicts;
};

} // namespace C2pa
