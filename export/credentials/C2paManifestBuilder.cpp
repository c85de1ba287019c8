#include "C2paManifestBuilder.h"

C2paManifestBuilder::C2paManifestBuilder(const C2paManifestInput& input)
    : input(input) {}

QString C2paManifestBuilder::build() const {
    return {};
}
QString C2paManifestBuilder::generateIngredientJson() const {
    return {};
}
QJsonObject C2paManifestBuilder::generateCreativeWorkAssertion() const {
    return {};
}
QJsonObject C2paManifestBuilder::generateActionsAssertion() const {
    return {};
}
QJsonObject C2paManifestBuilder::generateClaimGeneratorInfo() const {
    return {};
}
QJsonObject C2paManifestBuilder::generateIngredientObject() const {
    return {};
}
