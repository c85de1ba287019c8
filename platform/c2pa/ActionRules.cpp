/*
 * Reads the actions assertions of a C2PA manifest from CBOR and judges them by the rules for
 * actions. The work has two stages: readActions() checks the types in one assertion and turns its
 * entries into Action values, and ActionRules::check() then looks at all assertions of the
 * manifest together and returns status codes. What the rules need from outside, the relationship
 * of an ingredient and the outcome of a redaction, comes through two functions given to the
 * constructor. check() changes no member, and its results depend on the order of the assertions
 * and of the actions in them.
 */
#include "ActionRules.h"

#include "ClaimSchema.h"

#include <QCborArray>
#include <QCborValue>

#include <set>
#include <utility>

namespace C2pa {

namespace {

const QString kCreated = QStringLiteral("c2pa.created");
const QString kOpened = QStringLiteral("c2pa.opened");

// An absent key gives an undefined value, which the readers below take as "not stated".
QCborValue field(const QCborMap& map, const char* name) {
    return map.value(QLatin1String(name));
}

// An explicit CBOR null is neither undefined nor a text, so it counts as a wrong type and not as
// absent.
bool isTextOrAbsent(const QCborValue& value) {
    return value.isUndefined() || value.isString();
}

// The two actions that may open a manifest's history; check() counts them and ties them to the
// first place.
bool isInception(const Action& action) {
    return action.name == kCreated || action.name == kOpened;
}

bool nonEmptyText(const QCborValue& value) {
    return value.isString() && !value.toString().isEmpty();
}

// Why the parameters are not of the schema's types; empty when they are.
QByteArray readParameters(const QCborValue& value, Action& action, int claimVersion) {
    if (value.isUndefined())
        return {};
    if (!value.isMap())
        return "has parameters that are not a map";
    const QCborMap parameters = value.toMap();
    // An empty map counts as no parameters, which matters to the actions that must name
    // ingredients.
    action.hasParameters = !parameters.isEmpty();
    const QCborValue ingredients = field(parameters, "ingredients");
    const QCborValue ingredient = field(parameters, "ingredient");
    // The list takes precedence: where both keys are present, the single "ingredient" is not
    // looked at.
    if (!ingredients.isUndefined()) {
        if (!ingredients.isArray())
            return "has ingredients that are not a list";
        for (const QCborValue uri : ingredients.toArray()) {
            if (!isHashedUri(uri))
                return "names an ingredient by something other than a hashed URI";
            action.ingredients.append(field(uri.toMap(), "url").toString().toUtf8());
        }
        // Set for an empty list too. Such an action then fails in allIngredientsAre(), which
        // refuses an empty list.
        action.namesIngredients = true;
    } else if (!ingredient.isUndefined()) {
        if (!isHashedUri(ingredient, claimVersion < 2))
            return "names an ingredient by something other than a hashed URI";
        action.ingredients.append(field(ingredient.toMap(), "url").toString().toUtf8());
        action.namesIngredients = true;
    }
    // A missing text leaves action.redacted unset, and check() treats that like a redaction that
    // names no manifest.
    const QCborValue redacted = field(parameters, "redacted");
    if (!isTextOrAbsent(redacted) || !isTextOrAbsent(field(parameters, "description")))
        return "has parameters of the wrong types";
    if (redacted.isString())
        action.redacted = redacted.toString().toUtf8();
    // A language that is empty or not a text is no reading error; it only leaves the flag false,
    // which check() reports for c2pa.translated.
    action.hasLanguages =
        nonEmptyText(field(parameters, "sourceLanguage")) && nonEmptyText(field(parameters, "targetLanguage"));
    return {};
}

} // namespace

// Appends the actions of one assertion and returns an empty array, or stops at the first problem
// and returns its description, with the entries before it already appended. The texts are the ends
// of sentences, as in "lists an action that has parameters that are not a map". An empty list is
// accepted here and left to check().
QByteArray readActions(const QCborMap& content, QList<Action>& actions, int claimVersion) {
    const QCborValue list = field(content, "actions");
    if (!list.isArray())
        return "has no actions list";
    for (const QCborValue entry : list.toArray()) {
        if (!entry.isMap())
            return "lists an action that is not a map";
        const QCborMap map = entry.toMap();
        Action action;
        const QCborValue name = field(map, "action");
        const QCborValue sourceType = field(map, "digitalSourceType");
        const QCborValue agent = field(map, "softwareAgent");
        if (!name.isString())
            return "lists an action without a text naming it";
        if (!isTextOrAbsent(sourceType) || !isTextOrAbsent(field(map, "when")) ||
            !isTextOrAbsent(field(map, "reason")) || !isTextOrAbsent(field(map, "description")) ||
            !(isTextOrAbsent(agent) || agent.isMap()))
            return "lists an action with fields of the wrong types";
        action.name = name.toString();
        // Any text will do, even an empty one; the flag says that the field is present.
        action.hasSourceType = sourceType.isString();
        if (QByteArray problem = readParameters(field(map, "parameters"), action, claimVersion); !problem.isEmpty())
            return "lists an action that " + problem;
        actions.append(std::move(action));
    }
    return {};
}

// Both functions must be callable, as they are called without a test for an empty std::function.
// relationshipOf receives the label that ingredientLabel() extracts, redaction the text of the
// "redacted" parameter unchanged.
ActionRules::ActionRules(QByteArray manifestLabel, int claimVersion, bool update,
                         std::function<QString(const QByteArray&)> relationshipOf,
                         std::function<Redaction(const QByteArray&)> redaction)
    : manifestLabel(std::move(manifestLabel))
    , claimVersion(claimVersion)
    , update(update)
    , relationshipOf(std::move(relationshipOf))
    , redaction(std::move(redaction)) {}

// Returns the part after the assertion store, so "self#jumbf=c2pa.assertions/x" gives "x". A URI
// into another manifest gives an empty label, which allIngredientsAre() counts as a failure.
QByteArray ActionRules::ingredientLabel(const QByteArray& url) const {
    // Within this manifest, by a URI relative to it or by its full one.
    const QByteArray relative = "self#jumbf=c2pa.assertions/";
    const QByteArray absolute = "self#jumbf=/c2pa/" + manifestLabel + "/c2pa.assertions/";
    if (url.startsWith(relative))
        return url.mid(relative.size());
    if (url.startsWith(absolute))
        return url.mid(absolute.size());
    return {};
}

// False for an action without ingredients, so an empty list cannot pass as "all of them match".
bool ActionRules::allIngredientsAre(const Action& action, const QString& relationship) const {
    if (action.ingredients.isEmpty())
        return false;
    for (const QByteArray& url : action.ingredients) {
        const QByteArray label = ingredientLabel(url);
        if (label.isEmpty() || relationshipOf(label) != relationship)
            return false;
    }
    return true;
}

// An empty result means that no rule was broken. refused is set when an assertion of a claim from
// version 2 on lists no action, and the remaining rules are then not applied.
QList<ValidationStatus> ActionRules::check(const QList<Listed>& assertions, bool& refused) const {
    QList<ValidationStatus> statuses;
    // Holds the pairs of code and URL already reported. Two nameless actions in one assertion give
    // one status, with the explanation of the first, while a malformed and a mismatch status for
    // the same assertion both stay.
    std::set<std::pair<QByteArray, QByteArray>> recorded;
    auto add = [&](const char* code, const QByteArray& url, const QByteArray& explanation) {
        if (recorded.insert({code, url}).second)
            statuses.append({code, url, explanation});
    };
    const QByteArray malformed = "assertion.action.malformed";
    const QByteArray mismatch = "assertion.action.ingredientMismatch";
    auto uri = [&](const Listed& listed) {
        return "self#jumbf=/c2pa/" + manifestLabel + "/c2pa.assertions/" + listed.label;
    };
    refused = false;
    // The number of assertions is all that is checked for a version 1 claim.
    if (claimVersion < 2) {
        if (assertions.size() > 1)
            add(malformed, manifestLabel, "A claim v1 may hold only one actions assertion.");
        return statuses;
    }
    for (const Listed& listed : assertions)
        if (listed.actions.isEmpty()) {
            add(malformed, uri(listed), "The actions assertion lists no action.");
            refused = true;
        }
    // Leaving here is what lets the code below call actions.first(), which needs a list that is
    // not empty.
    if (refused)
        return statuses;

    // The first actions assertion of the created ones, or else of the gathered ones, if it begins as a manifest must.
    const Listed* first = nullptr;
    // In each group the first assertion alone is examined, and the break ends the group there: a
    // later assertion that starts with c2pa.created does not make up for it.
    for (const bool gathered : {false, true})
        for (const Listed& listed : assertions)
            if (listed.gathered == gathered) {
                if (isInception(listed.actions.first()))
                    first = &listed;
                break;
            }
    // Counts them wherever they stand, so misplaced ones are included.
    int inceptions = 0;
    for (const Listed& listed : assertions)
        for (const Action& action : listed.actions)
            inceptions += isInception(action) ? 1 : 0;
    if (inceptions > 1)
        add(malformed, manifestLabel, "The manifest states c2pa.created or c2pa.opened more than once.");
    // An update manifest may do without an opening action. This status shares its code and URL
    // with the one above, so when both apply only the first is kept.
    if (!first && !update)
        add(malformed, manifestLabel, "The manifest's first action is neither c2pa.created nor c2pa.opened.");

    for (const Listed& listed : assertions) {
        const QByteArray where = uri(listed);
        // Stays true if no earlier assertion has the same gathered flag. The comparison is by
        // address, so both loops must run over the same list by reference.
        bool firstOfItsList = true;
        for (const Listed& other : assertions)
            if (&other == &listed)
                break;
            else if (other.gathered == listed.gathered)
                firstOfItsList = false;
        for (qsizetype index = 0; index < listed.actions.size(); ++index) {
            const Action& action = listed.actions[index];
            if (action.name.isEmpty())
                add(malformed, where, "An action has an empty name.");
            // Take a single assertion listing c2pa.edited and then c2pa.created: first is null, so
            // the manifest was reported above, and index 1 now reports the assertion as well,
            // under its own URL.
            if (isInception(action) && (index != 0 || (first ? first != &listed : !firstOfItsList)))
                add(malformed, where,
                    "c2pa.created and c2pa.opened may only be the first action of the first "
                    "actions assertion.");
            if (action.name == kCreated && !action.hasSourceType)
                add(malformed, where, "c2pa.created has no digital source type.");
            if (action.name == QLatin1String("c2pa.translated") && !action.hasLanguages)
                add(malformed, where, "c2pa.translated names no source and target language.");
            const bool placed =
                action.name == QLatin1String("c2pa.placed") || action.name == QLatin1String("c2pa.removed");
            // These three must name their ingredients: c2pa.opened exactly one that is parentOf,
            // the other two one or more that are all componentOf.
            if (action.name == kOpened || placed) {
                if (!action.hasParameters || !action.namesIngredients) {
                    add(mismatch, where, "An action that must name its ingredients names none.");
                } else if (action.name == kOpened
                               ? action.ingredients.size() != 1 || !allIngredientsAre(action, "parentOf")
                               : !allIngredientsAre(action, "componentOf")) {
                    add(mismatch, where,
                        action.name == kOpened ? "c2pa.opened does not name exactly its parentOf ingredient."
                                               : "An action names other than componentOf ingredients of the manifest.");
                }
            }
            // These may leave out their ingredients, but any they name must be parentOf.
            if ((action.name == QLatin1String("c2pa.transcoded") || action.name == QLatin1String("c2pa.repackaged")) &&
                action.namesIngredients && !allIngredientsAre(action, "parentOf"))
                add(mismatch, where, "An action names other than the parentOf ingredient of the manifest.");
            if (action.name == QLatin1String("c2pa.redacted")) {
                // Without a text there is nothing to look up, so the lookup is skipped. Outcomes
                // other than the two tested below add no status.
                const Redaction found = action.redacted ? redaction(*action.redacted) : Redaction::NoManifest;
                if (found == Redaction::NoManifest)
                    add("assertion.action.redactionMismatch", where,
                        "c2pa.redacted names no assertion of a manifest of the store.");
                else if (found == Redaction::NotListed)
                    add("assertion.notRedacted", where,
                        "c2pa.redacted names an assertion that the claim of its manifest does not list.");
            }
        }
    }
    return statuses;
}

} // namespace C2pa
