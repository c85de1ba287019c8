#pragma once

#include "ValidationStatus.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace C2pa {

// One action of an actions assertion, as far as the rules on actions look at it.
struct Action {
    QString name;
    bool hasParameters = false;    // a parameters map with something in it
    bool namesIngredients = false; // its parameters have an ingredients (v2) or ingredient (v1) field
    QList<QByteArray> ingredients; // the urls of those hashed URIs
    bool hasSourceType = false;
    bool hasLanguages = false; // a source and a target language
    std::optional<QByteArray> redacted;
};

// The actions of an actions assertion's content, read as the standard's schema has them: an actions array of maps,
// each with a text action, and the fields the rules use of the types the schema gives them. Returns why the
// content is not such an assertion, which a reader cannot take; empty when it is. In a claim v1 an action names its
// ingredient by one hashed URI in its ingredient parameter, whose hash writers of that version also gave as a list
// of byte values.
QByteArray readActions(const QCborMap& content, QList<Action>& actions, int claimVersion);

// The standard's rules on the actions of one manifest (claim v2): at most one c2pa.created or c2pa.opened, and only
// as the first action of the first actions assertion, which a standard manifest must begin with; c2pa.created with
// a digital source type; c2pa.opened naming exactly its parentOf ingredient, c2pa.placed and c2pa.removed only
// componentOf ingredients, c2pa.transcoded and c2pa.repackaged only parentOf ones; c2pa.redacted naming an assertion
// that another claim lists; c2pa.translated with its languages; and an actions array with something in it, without
// which readers refuse the manifest. A claim v1 was made before these rules and has only to hold one actions
// assertion. Each finding is recorded once where readers record it: the manifest's label for what concerns its
// actions as a whole, the assertion's URI for the rest.
class ActionRules {
public:
    struct Listed {
        QByteArray label; // the assertion's
        bool gathered = false;
        QList<Action> actions;
    };
    enum class Redaction { Listed, NotListed, NoManifest };

    // relationshipOf: the relationship of the ingredient assertion of this manifest with the label given, empty when
    // there is none; redaction: what the JUMBF URI of a redacted assertion leads to.
    ActionRules(QByteArray manifestLabel, int claimVersion, bool update,
                std::function<QString(const QByteArray&)> relationshipOf,
                std::function<Redaction(const QByteArray&)> redaction);

    // assertions: the manifest's actions assertions in the order its claim lists them. refused is set when a reader
    // refuses the manifest for them.
    QList<ValidationStatus> check(const QList<Listed>& assertions, bool& refused) const;

private:
    const QByteArray manifestLabel;
    const int claimVersion;
    const bool update;
    const std::function<QString(const QByteArray&)> relationshipOf;
    const std::function<Redaction(const QByteArray&)> redaction;

    QByteArray ingredientLabel(const QByteArray& url) const;
    bool allIngredientsAre(const Action& action, const QString& relationship) const;
};

} // namespace C2pa
