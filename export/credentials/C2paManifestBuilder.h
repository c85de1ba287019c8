#pragma once

#include "C2paManifestInput.h"

#include <QJsonObject>
#include <QString>

// Turns the facts of one export into the manifest definition and the ingredient definition that the C2PA library
// takes, as compact JSON. The image resources they refer to are handed to the library under these identifiers.
class C2paManifestBuilder {
public:
    static constexpr const char* claimThumbnailId = "c2pa.thumbnail.claim";
    static constexpr const char* ingredientThumbnailId = "c2pa.thumbnail.ingredient";
    static constexpr const char* iconId = "c2pa.icon";

    explicit C2paManifestBuilder(const C2paManifestInput& input);

    QString build() const;
    // A fresh instance id on every call.
    QString generateIngredientJson() const;

    QJsonObject generateCreativeWorkAssertion() const;
    QJsonObject generateActionsAssertion() const;
    QJsonObject generateClaimGeneratorInfo() const;
    QJsonObject generateIngredientObject() const;

private:
    C2paManifestInput input;
};
