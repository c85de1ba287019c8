#include "StandInTimeStampAuthority.h"

#include "StandInAuthority.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// A policy under the IANA enterprise number set aside for documentation.
constexpr const char* kPolicy = "1.3.6.1.4.1.32473.1.1";
constexpr const char* kPath = "/tsa";

struct Clock {
    qint64 seconds = 0;
};

int clockTime(TS_RESP_CTX*, void* data, long* seconds, long* microseconds) {
    *seconds = long(static_cast<const Clock*>(data)->seconds);
    *microseconds = 0;
    return 1;
}

struct Serial {
    long value = 0;
    bool reject = false;
};

ASN1_INTEGER* nextSerial(TS_RESP_CTX* context, void* data) {
    const auto* serial = static_cast<const Serial*>(data);
    if (serial->reject) {
        TS_RESP_CTX_set_status_info(context, TS_STATUS_REJECTION, "Refused as the stand-in was told to.");
        TS_RESP_CTX_add_failure_info(context, TS_INFO_SYSTEM_FAILURE);
        return nullptr;
    }
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    if (number && ASN1_INTEGER_set(number, serial->value) != 1) {
        ASN1_INTEGER_free(number);
        return nullptr;
    }
    return number;
}

QByteArray derOf(TS_REQ* request) {
    unsigned char* bytes = nullptr;
    const int length = i2d_TS_REQ(request, &bytes);
    QByteArray out = length > 0 ? QByteArray(reinterpret_cast<const char*>(bytes), length) : QByteArray();
    OPENSSL_free(bytes);
    return out;
}

// The query with its imprint or its nonce changed, so that the token answers another request.
QByteArray altered(const QByteArray& query, StandInTimeStampAuthority::Failure failure) {
    const auto* p = reinterpret_cast<const unsigned char*>(query.constData());
    std::unique_ptr<TS_REQ, void (*)(TS_REQ*)> request(d2i_TS_REQ(nullptr, &p, long(query.size())), TS_REQ_free);
    if (!request)
        return query;
    if (failure == StandInTimeStampAuthority::Failure::WrongImprint) {
        ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(TS_REQ_get_msg_imprint(request.get()));
        QByteArray other(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)), ASN1_STRING_length(digest));
        if (!other.isEmpty())
            other[0] = char(other[0] ^ 0x5a);
        ASN1_OCTET_STRING_set(digest, reinterpret_cast<const unsigned char*>(other.constData()), int(other.size()));
    } else if (failure == StandInTimeStampAuthority::Failure::WrongNonce) {
        std::unique_ptr<ASN1_INTEGER, void (*)(ASN1_INTEGER*)> nonce(ASN1_INTEGER_new(), ASN1_INTEGER_free);
        ASN1_INTEGER_set(nonce.get(), 424242);
        TS_REQ_set_nonce(request.get(), nonce.get());
    }
    return derOf(request.get());
}

// Puts replacement in the token's certificates where original is (same issuer and serial, so the signer
// information still names it).
void swapCertificate(TS_RESP* response, X509* original, X509* replacement) {
    PKCS7* token = TS_RESP_get_token(response);
    if (!token || !PKCS7_type_is_signed(token) || !token->d.sign || !token->d.sign->cert)
        return;
    STACK_OF(X509)* certificates = token->d.sign->cert;
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        X509* present = sk_X509_value(certificates, i);
        if (X509_cmp(present, original) == 0 && X509_up_ref(replacement) == 1) {
            sk_X509_set(certificates, i, replacement);
            X509_free(present);
        }
    }
}

} // namespace

StandInTimeStampAuthority::StandInTimeStampAuthority(const Options& options)
    : StandInHttpService({options.maxRequests, options.lifetimeMs})
    , settings(options)
    , authority(std::make_unique<StandInAuthority>("Stand-in time-stamp root")) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StandInAuthority::Request request;
    request.use = StandInAuthority::Use::TimeStamping;
    request.commonName = "Stand-in time-stamp authority";
    // Wide, so that a clock set years back still stamps with a valid certificate.
    request.notBefore = now.addYears(-10);
    request.notAfter = now.addYears(10);
    stamping = authority->issue(request);
    if (!stamping)
        return;
    request.use = StandInAuthority::Use::Unqualified;
    request.serial = ASN1_INTEGER_get(X509_get0_serialNumber(stamping->x509()));
    request.sameKeyAs = stamping.get();
    unqualified = authority->issue(request);
    if (settings.tls)
        tls = authority->issue({StandInAuthority::Use::TlsServer, "127.0.0.1"});
}

StandInTimeStampAuthority::~StandInTimeStampAuthority() {
    stop();
}

bool StandInTimeStampAuthority::isValid() const {
    return stamping && unqualified && (!settings.tls || tls);
}

bool StandInTimeStampAuthority::start() {
    return isValid() && startListening(QStringLiteral("stand-in time-stamp authority"), tls.get());
}

void StandInTimeStampAuthority::stop() {
    stopListening();
}

QString StandInTimeStampAuthority::url() const {
    return baseUrl() + QLatin1String(kPath);
}

QByteArray StandInTimeStampAuthority::rootPem() const {
    return authority->rootPem();
}

QByteArray StandInTimeStampAuthority::certificatePem() const {
    return stamping ? stamping->pem() : QByteArray();
}

void StandInTimeStampAuthority::setClock(const QDateTime& time) {
    QMutexLocker lock(&mutex);
    current.clock = time;
}

void StandInTimeStampAuthority::setAnswer(const StandInAnswer& answer) {
    QMutexLocker lock(&mutex);
    current.failure = Failure::Given;
    current.given = answer;
}

void StandInTimeStampAuthority::setFailure(Failure failure, int httpStatus) {
    QMutexLocker lock(&mutex);
    current.failure = failure;
    current.httpStatus = httpStatus;
}

void StandInTimeStampAuthority::setRedirectTarget(const QByteArray& url) {
    QMutexLocker lock(&mutex);
    current.redirectTarget = url;
}

StandInTimeStampAuthority::Behaviour StandInTimeStampAuthority::behaviour() const {
    QMutexLocker lock(&mutex);
    return current;
}

QByteArray StandInTimeStampAuthority::respond(const QByteArray& query) const {
    return respond(query, behaviour());
}

QByteArray StandInTimeStampAuthority::respond(const QByteArray& query, const Behaviour& behaviour) const {
    if (!isValid())
        return {};
    if (behaviour.failure == Failure::NotDer)
        return "this is not a time-stamp response";
    const QByteArray asked = behaviour.failure == Failure::WrongImprint || behaviour.failure == Failure::WrongNonce
                                 ? altered(query, behaviour.failure)
                                 : query;
    std::unique_ptr<TS_RESP_CTX, void (*)(TS_RESP_CTX*)> context(TS_RESP_CTX_new(), TS_RESP_CTX_free);
    std::unique_ptr<ASN1_OBJECT, void (*)(ASN1_OBJECT*)> policy(OBJ_txt2obj(kPolicy, 1), ASN1_OBJECT_free);
    if (!context || !policy || TS_RESP_CTX_set_signer_cert(context.get(), stamping->x509()) != 1 ||
        TS_RESP_CTX_set_signer_key(context.get(), stamping->key()) != 1 ||
        TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_ess_cert_id_digest(context.get(), EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_def_policy(context.get(), policy.get()) != 1 ||
        TS_RESP_CTX_add_md(context.get(), EVP_sha256()) != 1 || TS_RESP_CTX_add_md(context.get(), EVP_sha384()) != 1 ||
        TS_RESP_CTX_add_md(context.get(), EVP_sha512()) != 1 || TS_RESP_CTX_set_accuracy(context.get(), 1, 0, 0) != 1)
        return {};
    Serial serial{serialNumber++, behaviour.failure == Failure::Rejection};
    TS_RESP_CTX_set_serial_cb(context.get(), &nextSerial, &serial);
    Clock clock{behaviour.clock.isValid() ? behaviour.clock.toSecsSinceEpoch() : 0};
    if (behaviour.clock.isValid())
        TS_RESP_CTX_set_time_cb(context.get(), &clockTime, &clock);

    std::unique_ptr<BIO, int (*)(BIO*)> input(BIO_new_mem_buf(asked.constData(), int(asked.size())), BIO_free);
    std::unique_ptr<TS_RESP, void (*)(TS_RESP*)> response(
        input ? TS_RESP_create_response(context.get(), input.get()) : nullptr, TS_RESP_free);
    if (!response)
        return {};
    if (behaviour.failure == Failure::WithoutTimeStampingUsage)
        swapCertificate(response.get(), stamping->x509(), unqualified->x509());
    unsigned char* bytes = nullptr;
    const int length = i2d_TS_RESP(response.get(), &bytes);
    QByteArray out = length > 0 ? QByteArray(reinterpret_cast<const char*>(bytes), length) : QByteArray();
    OPENSSL_free(bytes);
    return out;
}

StandInAnswer StandInTimeStampAuthority::answer(const StandInHttpRequest& request, StandInRecord&) {
    const Behaviour now = behaviour();
    if (request.method != "POST")
        return StandInAnswer::reply(405, "only POST", "text/plain");
    switch (now.failure) {
    case Failure::HttpError:
        return StandInAnswer::reply(now.httpStatus, "refused as asked", "text/plain");
    case Failure::Stall:
        return StandInAnswer::of(StandInAnswer::Kind::Stall);
    case Failure::Redirect:
        return StandInAnswer::redirect(now.redirectTarget + kPath);
    case Failure::Endless:
        return StandInAnswer::endlessBody(now.httpStatus);
    case Failure::HeaderFlood:
        return StandInAnswer::endlessHeaders();
    case Failure::GzipBomb:
        return StandInAnswer::gzipBomb();
    case Failure::Given:
        return now.given;
    default:
        break;
    }
    const QByteArray reply = respond(request.body, now);
    if (reply.isEmpty())
        return StandInAnswer::reply(500, "no response could be made", "text/plain");
    return StandInAnswer::reply(200, reply, "application/timestamp-reply");
}
