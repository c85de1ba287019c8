#include "ClaimSchema.h"

#include <QCborArray>
#include <QCborValue>

#include <algorithm>
#include <iterator>

namespace C2pa {

namespace {

const char* const kV1Fields[] = {"claim_generator",
                                 "claim_generator_hints",
                                 "claim_generator_info",
                                 "signature",
                                 "assertions",
                                 "dc:format",
                                 "instanceID",
                                 "dc:title",
                                 "redacted_assertions",
                                 "alg",
                                 "alg_soft",
                                 "metadata"};

QCborValue field(const QCborMap& map, const char* name) {
    return map.value(QLatin1String(name));
}

bool isLinkList(const QCborValue& value) {
    if (!value.isArray())
        return false;
    const QCborArray links = value.toArray();
    return std::all_of(links.begin(), links.end(), [](const QCborValue& link) { return isHashedUri(link); });
}

// The values of 1 to 64 bytes as a list of integers, as a byte string becomes when it goes through JSON.
bool isByteList(const QCborValue& value) {
    const QCborArray bytes = value.toArray();
    return value.isArray() && !bytes.isEmpty() && bytes.size() <= 64 &&
           std::all_of(bytes.begin(), bytes.end(), [](const QCborValue& byte) {
               return byte.isInteger() && byte.toInteger() >= 0 && byte.toInteger() <= 255;
           });
}

} // namespace

bool isHashedUri(const QCborValue& value, bool hashMayBeList) {
    if (!value.isMap())
        return false;
    const QCborMap uri = value.toMap();
    const QCborValue alg = field(uri, "alg");
    const QCborValue hash = field(uri, "hash");
    return field(uri, "url").isString() && (alg.isUndefined() || alg.isString()) &&
           (hash.isByteArray() || (hashMayBeList && isByteList(hash)));
}

QByteArray claimSchemaProblem(const QCborMap& claim, bool v2) {
    const char* const ownList = v2 ? "created_assertions" : "assertions";
    const char* const otherList = v2 ? "assertions" : "created_assertions";
    if (claim.contains(QLatin1String(otherList)))
        return QByteArray("holds ") + otherList + ", which a claim of its version does not";
    if (!isLinkList(field(claim, ownList)))
        return QByteArray("has no ") + ownList + " list of hashed URIs";
    if (!field(claim, "signature").isString() || !field(claim, "instanceID").isString())
        return "has no signature or instanceID text";
    if (v2) {
        const QCborMap info = field(claim, "claim_generator_info").toMap();
        const QCborValue version = field(info, "version");
        if (!field(info, "name").isString() || !(version.isUndefined() || version.isString()))
            return "has no claim_generator_info map with a name";
        return {};
    }
    if (!field(claim, "claim_generator").isString() || !field(claim, "dc:format").isString())
        return "has no claim_generator or dc:format text";
    for (auto it = claim.begin(); it != claim.end(); ++it) {
        const QString key = it.key().toString();
        const bool known = it.key().isString() && std::any_of(std::begin(kV1Fields), std::end(kV1Fields),
                                                              [&](const char* name) { return key == name; });
        if (!known)
            return "holds a field a claim v1 does not have: " +
                   (it.key().isString() ? key.toUtf8().left(64) : QByteArray("a key that is not text"));
    }
    return {};
}

} // namespace C2pa
