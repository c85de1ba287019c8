#pragma once

#include <QByteArray>
#include <QList>

namespace C2pa {

// One result of a validation as C2PA records it: the status code, the JUMBF URI of what was checked, and why.
struct ValidationStatus {
    QByteArray code;
    QByteArray url;
    QByteArray explanation; // empty when the code says it all
};

// Whether a code tells of a failure: not one of the codes that say something holds, nor one that only informs.
inline bool isFailureCode(const QByteArray& code) {
    return !(code.endsWith(".validated") || code.endsWith(".match") || code.endsWith(".trusted") ||
             code.endsWith(".insideValidity") || code.startsWith("timeStamp.") ||
             code == "signingCredential.ocsp.skipped" || code == "ingredient.unknownProvenance");
}

// What the validation of an ingredient's manifest found that the manifest which took the ingredient in did not
// record of it: the standard's ingredient delta, by the JUMBF URI of that ingredient assertion.
struct IngredientDelta {
    QByteArray ingredientAssertionUri;
    QList<ValidationStatus> statuses;
};

} // namespace C2pa
