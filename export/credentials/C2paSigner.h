#pragma once

#include "C2paConfiguration.h"
#include "HttpExchange.h"
#include "RemoteSignResult.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QSharedPointer>

#include <vector>

class QImage;

// The class lives in a namespace because the C2PA library's opaque signer handle is also called C2paSigner, in
// the global namespace: two types of one name in one program would break the one-definition rule.
namespace RemoteSigning {

// Signs exported files with content credentials whose signature the remote signing service makes: the signing key
// never reaches this program. Fetches the service's certificate chain, and answers the content-credential layer's
// signing callback with an HMAC-authenticated request to the service. Blocks the calling thread while it waits
// for each reply, in a local event loop, for at most the configured time; a raised cancel flag ends a wait at
// once. Every reply is bounded while it comes in (HttpExchange), whatever its status. Used on one thread.
class C2paSigner {
public:
    explicit C2paSigner(const C2paConfiguration& configuration, QSharedPointer<QAtomicInt> cancelFlag = {});

    // Signs the file at inputPath into a new file at outputPath with the manifest and the ingredient (the file at
    // ingredientSourcePath); the texts are UTF-8. False on failure, with errorText set; after a failure of the
    // signing request itself, getLastRemoteSignResult() tells why.
    bool signFile(const QByteArray& inputPath, const QByteArray& outputPath, const QByteArray& manifestJson,
                  const QByteArray& ingredientJson, const QByteArray& ingredientSourcePath,
                  const QImage& ingredientThumbnail, const QImage& claimThumbnail, const QImage& icon,
                  QByteArray& errorText);
    // The service's certificate chain as PEM (the leaf first); empty on failure, with errorText set.
    QByteArray fetchPublicCert(QByteArray& errorText);
    // Why the chain's leaf, the certificate the service signs with, cannot sign now: it has expired or is not valid
    // yet by this computer's clock, cannot be read, or is not one C2PA's certificate profile lets sign claims (its
    // key, the algorithm it is signed with, its key identifiers or its usages). Empty when it can. A signature it
    // made would fail every reader's check, whatever a time stamp says.
    static QByteArray certificateProblem(const QByteArray& chainPem);
    // How far a time stamp's time may lie from this computer's clock, either way.
    static constexpr qint64 maxClockSkewSeconds = 10 * 60;
    // Why a time-stamp authority's reply (a DER TimeStampResp) must not be embedded for its time: it states none,
    // or one further than maxClockSkewSeconds from this computer's clock. A token of another time would have the
    // signature's credentials judged at that time: a back-dated one makes an expired certificate look valid, a
    // forward-dated one a valid certificate look expired. Empty when its time is now; a reply that is no time-stamp
    // response is left to the content-credential layer's own checks.
    static QByteArray timeStampTimeProblem(const std::vector<unsigned char>& reply);
    // Has the service sign toBeSigned. A signature is accepted only when it verifies with the key of the leaf
    // certificate that fetchPublicCert brought.
    RemoteSignResult signTbsRemotely(const std::vector<unsigned char>& toBeSigned);
    // The result of the latest signing request made through the content-credential layer's callback.
    RemoteSignResult getLastRemoteSignResult() const { return lastResult; }
    // Carries a DER time-stamp query to the RFC 3161 authority at url (plain HTTP or HTTPS with its certificate
    // checked) and gives the DER reply, over the same bounded, cancellable wait as the signing service's. Nothing
    // but the query is sent: no Authorization header, no device identifier. Throws std::runtime_error with the
    // reason on failure; the content-credential layer checks the reply itself.
    std::vector<unsigned char> requestTimeStamp(const QByteArray& url, const std::vector<unsigned char>& query);

private:
    bool isCancelled() const;
    // One request, with the configured deadline, the reply bound and the cancel flag.
    HttpExchange::Reply exchange(HttpExchange::Request request) const;

    C2paConfiguration configuration;
    RemoteSignResult lastResult;
    QSharedPointer<QAtomicInt> cancelFlag;
    // The chain fetchPublicCert brought last; its leaf's key checks every signature the service returns.
    QByteArray certificateChain;
};

} // namespace RemoteSigning
