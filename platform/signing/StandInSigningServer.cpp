#include "StandInSigningServer.h"

#include "StandInAuthority.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr const char* chainPath = "/api/public-cert-chain";
constexpr const char* signPath = "/api/sign/";

QByteArray jsonObject(const char* key, const QByteArray& value) {
    return QJsonDocument(QJsonObject{{QLatin1String(key), QString::fromUtf8(value)}}).toJson(QJsonDocument::Compact);
}

// The HMAC the service expects, computed with OpenSSL rather than the client's Qt code.
QByteArray expectedMac(const QByteArray& key, const QByteArray& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(message.constData()),
         size_t(message.size()), mac, &length);
    return QByteArray(reinterpret_cast<const char*>(mac), int(length)).toHex();
}

} // namespace

StandInSigningServer::StandInSigningServer(const Options& options)
    : StandInHttpService({options.maxRequests, options.lifetimeMs})
    , settings(options) {}

StandInSigningServer::~StandInSigningServer() {
    stop();
}

bool StandInSigningServer::start() {
    if (!authority) {
        authority = std::make_unique<StandInAuthority>();
        StandInAuthority::Request signing = settings.leafCertificate;
        if (settings.intermediate) {
            intermediate = authority->issue(*settings.intermediate);
            signing.issuer = intermediate.get();
        }
        leaf = authority->issue(signing);
        if (settings.tls)
            tls = authority->issue(settings.tlsCertificate);
    }
    if (!leaf || (settings.tls && !tls) || (settings.intermediate && !intermediate))
        return false;
    return startListening(QStringLiteral("stand-in signing service"), tls.get());
}

void StandInSigningServer::stop() {
    stopListening();
}

QByteArray StandInSigningServer::chainPem() const {
    return leaf ? leaf->chainPem() : QByteArray();
}

QByteArray StandInSigningServer::authorityPem() const {
    return authority ? authority->rootPem() : QByteArray();
}

QByteArray StandInSigningServer::leafPem() const {
    return leaf ? leaf->pem() : QByteArray();
}

void StandInSigningServer::setChainReply(ChainReply reply) {
    QMutexLocker lock(&mutex);
    current.chain = reply;
}

void StandInSigningServer::setSignReply(SignReply reply, int httpStatus) {
    QMutexLocker lock(&mutex);
    current.sign = reply;
    current.signStatus = httpStatus;
}

void StandInSigningServer::setChainAnswer(const StandInAnswer& answer) {
    QMutexLocker lock(&mutex);
    current.chain = ChainReply::Given;
    current.givenChain = answer;
}

void StandInSigningServer::setSignAnswer(const StandInAnswer& answer) {
    QMutexLocker lock(&mutex);
    current.sign = SignReply::Given;
    current.given = answer;
}

void StandInSigningServer::setRedirectTarget(const QByteArray& url) {
    QMutexLocker lock(&mutex);
    current.redirectTarget = url;
}

StandInSigningServer::Behaviour StandInSigningServer::behaviour() const {
    QMutexLocker lock(&mutex);
    return current;
}

StandInAnswer StandInSigningServer::answer(const StandInHttpRequest& request, StandInRecord& record) {
    const Behaviour now = behaviour();
    if (request.method == "GET" && request.path == chainPath)
        return answerChain(now);
    if (request.method == "POST" && request.path == signPath)
        return answerSign(request, now, record);
    return StandInAnswer::reply(404, jsonObject("error", "no such endpoint"));
}

StandInAnswer StandInSigningServer::answerChain(const Behaviour& behaviour) const {
    StandInAnswer answer;
    switch (behaviour.chain) {
    case ChainReply::Chain:
        answer = StandInAnswer::reply(200, jsonObject("certificate_chain_pem", chainPem()));
        break;
    case ChainReply::NotFound:
        answer = StandInAnswer::reply(404, jsonObject("error", "not found"));
        break;
    case ChainReply::ServerError:
        answer = StandInAnswer::reply(500, jsonObject("error", "internal error"));
        break;
    case ChainReply::NotJson:
        answer = StandInAnswer::reply(200, "<html>certificate chain</html>");
        break;
    case ChainReply::WithoutChain:
        answer = StandInAnswer::reply(200, jsonObject("certificate", chainPem()));
        break;
    case ChainReply::Stall:
        return StandInAnswer::of(StandInAnswer::Kind::Stall);
    case ChainReply::Redirect:
        answer = StandInAnswer::redirect(behaviour.redirectTarget + chainPath);
        break;
    case ChainReply::Oversized:
        answer = StandInAnswer::reply(200, jsonObject("certificate_chain_pem", QByteArray(2 << 20, 'c')));
        break;
    case ChainReply::Endless:
        return StandInAnswer::endlessBody(200);
    case ChainReply::Given:
        return behaviour.givenChain;
    }
    answer.stopListening = behaviour.sign == SignReply::ClosedPort;
    return answer;
}

StandInAnswer StandInSigningServer::answerSign(const StandInHttpRequest& request, const Behaviour& behaviour,
                                               StandInRecord& record) const {
    record.authProblem = authenticationProblem(request);
    switch (behaviour.sign) {
    case SignReply::Stall:
        return StandInAnswer::of(StandInAnswer::Kind::Stall);
    case SignReply::Drop:
        return StandInAnswer::of(StandInAnswer::Kind::Drop);
    case SignReply::HttpStatus:
        return StandInAnswer::reply(behaviour.signStatus, jsonObject("error", "refused as asked"));
    case SignReply::Redirect:
        return StandInAnswer::redirect(behaviour.redirectTarget + signPath);
    case SignReply::Endless:
        return StandInAnswer::endlessBody(behaviour.signStatus ? behaviour.signStatus : 200);
    case SignReply::HeaderFlood:
        return StandInAnswer::endlessHeaders();
    case SignReply::GzipBomb:
        return StandInAnswer::gzipBomb();
    case SignReply::Given:
        return behaviour.given;
    default:
        break;
    }
    if (!record.authProblem.isEmpty())
        return StandInAnswer::reply(401, jsonObject("error", record.authProblem.toUtf8()));

    const QList<StandInHttpRequest::Part> parts = request.formParts();
    const StandInHttpRequest::Part* file = nullptr;
    for (const StandInHttpRequest::Part& part : parts)
        if (part.header("Content-Disposition").contains("name=\"file\""))
            file = &part;
    if (!file)
        return StandInAnswer::reply(400, jsonObject("error", "no file part"));

    switch (behaviour.sign) {
    case SignReply::NotJson:
        return StandInAnswer::reply(200, "signature follows");
    case SignReply::Oversized:
        return StandInAnswer::reply(200, jsonObject("signature_base64", QByteArray(2 << 20, 'A')));
    case SignReply::Echo:
        // As a misconfigured proxy might: the request's secrets in an error page, behind control characters.
        return StandInAnswer::reply(200, "\x01\x02 error for Authorization=" + request.header("Authorization") +
                                             " token=" + settings.accountToken + " key=" + settings.hmacKey + " " +
                                             QByteArray(500, 'x'));
    case SignReply::WithoutSignature:
        return StandInAnswer::reply(200, jsonObject("signature", leaf->signPss(file->body).toBase64()));
    case SignReply::WrongSignature:
        return StandInAnswer::reply(200,
                                    jsonObject("signature_base64", leaf->signPss(file->body + "other").toBase64()));
    case SignReply::OversizedSignature:
        return StandInAnswer::reply(200,
                                    jsonObject("signature_base64", leaf->signPss(file->body).repeated(4).toBase64()));
    case SignReply::NotBase64: {
        // A lenient decoder skips the stray character and gets the right signature back.
        QByteArray text = leaf->signPss(file->body).toBase64();
        text.insert(text.size() / 2, '*');
        return StandInAnswer::reply(200, jsonObject("signature_base64", text));
    }
    default:
        return StandInAnswer::reply(200, jsonObject("signature_base64", leaf->signPss(file->body).toBase64()));
    }
}

QString StandInSigningServer::authenticationProblem(const StandInHttpRequest& request) const {
    static const QRegularExpression form(QStringLiteral("^HMAC ([0-9a-f]{64}):([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(request.header("Authorization")));
    if (!match.hasMatch())
        return QStringLiteral("the Authorization header is not \"HMAC <64 hex>:<seconds>\"");
    if (request.header("X-Device-ID").isEmpty())
        return QStringLiteral("no device identifier");
    const QByteArray stamp = match.captured(2).toLatin1();
    const qint64 age = QDateTime::currentSecsSinceEpoch() - stamp.toLongLong();
    if (qAbs(age) > settings.timeWindowSeconds)
        return QStringLiteral("the time stamp lies outside the accepted window");
    const QByteArray message = "POST:" + QByteArray(signPath) + ":" + settings.accountToken + ":" + stamp;
    if (expectedMac(settings.hmacKey, message) != match.captured(1).toLatin1())
        return QStringLiteral("the HMAC does not match");
    return QString();
}
