#include "C2paSigner.h"

#include "C2paWrapper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

const QByteArray certPrefix = "Failed to fetch public cert: ";
const QByteArray cancelledText = "Signing was cancelled.";
const QByteArray noAnswerText = "the signing service did not answer in time.";
const QByteArray tooLargeText = "the signing service's reply is larger than a reply can be.";

// The most a reply may hold: a time-stamp token with its certificates, a certificate chain or a signature take a
// few kilobytes.
constexpr qint64 maxReply = 1 << 20;
// How much of an unexpected reply the user is shown.
constexpr qsizetype excerptLength = 120;

// How often a wait looks at the cancel flag, which is a plain atomic and cannot signal.
constexpr int cancelPollMs = 50;

std::filesystem::path filePath(const QByteArray& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), size_t(utf8.size())));
}

std::string text(const QByteArray& utf8) {
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QUrl endpoint(const QByteArray& base, const QByteArray& path) {
    return QUrl(QString::fromUtf8(base + path), QUrl::TolerantMode);
}

// A request that follows no redirect: a 3xx answer would otherwise carry the Authorization header and the device
// identifier to whatever host it names.
QNetworkRequest requestTo(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// The status of a redirect answer; 0 for any other answer.
int redirectStatus(const QNetworkReply* reply) {
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return code >= 300 && code <= 399 ? code : 0;
}

QByteArray redirectText(const char* who, int code) {
    return QByteArray(who) + " answered with a redirect to another address (HTTP " + QByteArray::number(code) +
           "), which is not followed.";
}

// Aborts the reply once it announces or brings more than maxReply bytes; tooLarge then tells.
void boundReply(QNetworkReply* reply, bool& tooLarge) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
        if (received > maxReply || total > maxReply) {
            tooLarge = true;
            reply->abort();
        }
    });
}

// The start of a reply as the user may see it: printable characters only, the secrets given blanked out wherever
// they stand, at most excerptLength characters.
QByteArray excerptOf(QByteArray body, const QList<QByteArray>& secrets) {
    for (const QByteArray& secret : secrets)
        if (!secret.isEmpty())
            body.replace(secret, "[hidden]");
    QByteArray excerpt;
    for (const char c : body.left(excerptLength))
        excerpt.append(c >= 0x20 && c < 0x7f ? c : '?');
    if (body.size() > excerptLength)
        excerpt.append("...");
    return excerpt;
}

// Whether signature is an RSA-PSS (SHA-256) signature of data by the key of the first certificate in chainPem.
bool verifiesWithLeaf(const QByteArray& chainPem, const QByteArray& data, const std::vector<unsigned char>& signature) {
    BIO* bio = BIO_new_mem_buf(chainPem.constData(), int(chainPem.size()));
    X509* leaf = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!leaf)
        return false;
    bool valid = false;
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    if (key && context && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA &&
        signature.size() == size_t(EVP_PKEY_get_size(key)) &&
        EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_AUTO) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1)
        valid = EVP_DigestVerify(context, signature.data(), signature.size(),
                                 reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    X509_free(leaf);
    return valid;
}

} // namespace

namespace RemoteSigning {

C2paSigner::C2paSigner(QNetworkAccessManager* networkManager, const C2paConfiguration& configuration,
                       QSharedPointer<QAtomicInt> cancelFlag)
    : networkManager(networkManager)
    , configuration(configuration)
    , cancelFlag(std::move(cancelFlag)) {}

bool C2paSigner::isCancelled() const {
    return cancelFlag && cancelFlag->loadAcquire() != 0;
}

C2paSigner::Wait C2paSigner::awaitReply(QNetworkReply* reply) {
    Wait outcome = Wait::Finished;
    if (isCancelled()) {
        outcome = Wait::Cancelled;
    } else if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QTimer cancelPoll;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            outcome = Wait::TimedOut;
            loop.quit();
        });
        QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
            if (isCancelled()) {
                outcome = Wait::Cancelled;
                loop.quit();
            }
        });
        deadline.start(configuration.replyTimeoutMs);
        if (cancelFlag)
            cancelPoll.start(cancelPollMs);
        loop.exec();
        // A reply that finished in the same turn as the deadline still counts as answered.
        if (reply->isFinished())
            outcome = Wait::Finished;
    }
    if (outcome != Wait::Finished) {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
    return outcome;
}

bool C2paSigner::signFile(const QByteArray& inputPath, const QByteArray& outputPath, const QByteArray& manifestJson,
                          const QByteArray& ingredientJson, const QByteArray& ingredientSourcePath,
                          const QImage& ingredientThumbnail, const QImage& claimThumbnail, const QImage& icon,
                          QByteArray& errorText) {
    const QByteArray chain = fetchPublicCert(errorText);
    if (chain.isEmpty())
        return false;
    try {
        C2paWrapper::Builder builder(text(manifestJson));
        builder.setCancelFunction([this] { return isCancelled(); });
        builder.setTimeStampTrust(text(configuration.timestampTrustAnchors));
        // The content-credential layer calls this synchronously inside the signing call, on this thread; the wait
        // for the service's reply runs a local event loop inside that call.
        C2paWrapper::CallbackSigner::TimeStampFunction timeStamps;
        if (!configuration.timestampAuthorityUrl.isEmpty())
            timeStamps = [this](const std::string& url, const std::vector<unsigned char>& query) {
                return requestTimeStamp(QByteArray::fromStdString(url), query);
            };
        C2paWrapper::CallbackSigner signer(
            "ps256", text(chain), text(configuration.timestampAuthorityUrl),
            [this](const std::vector<unsigned char>& toBeSigned) {
                lastResult = signTbsRemotely(toBeSigned);
                if (lastResult.status != 0)
                    throw std::runtime_error("Remote signing failed. See C2paSigner for details.");
                return lastResult.signature;
            },
            std::move(timeStamps));
        if (!configuration.timestampAuthorityUrl.isEmpty())
            signer.setTimeStampTrust(text(configuration.timestampTrustAnchors));
        builder.sign(filePath(inputPath), filePath(outputPath), signer, text(ingredientJson),
                     filePath(ingredientSourcePath), ingredientThumbnail, claimThumbnail, icon);
    } catch (const std::exception& failure) {
        errorText = QByteArray(failure.what());
        return false;
    }
    return true;
}

QByteArray C2paSigner::fetchPublicCert(QByteArray& errorText) {
    if (isCancelled()) {
        errorText = cancelledText;
        return QByteArray();
    }
    const QByteArray problem = configuration.serviceAddressProblem();
    if (!problem.isEmpty()) {
        errorText = certPrefix + problem;
        return QByteArray();
    }
    QNetworkReply* reply =
        networkManager->get(requestTo(endpoint(configuration.serviceBaseUrl, configuration.publicCertPath)));
    bool tooLarge = false;
    boundReply(reply, tooLarge);
    const Wait wait = awaitReply(reply);
    reply->deleteLater();
    if (wait == Wait::Cancelled) {
        errorText = cancelledText;
        return QByteArray();
    }
    if (wait == Wait::TimedOut) {
        errorText = certPrefix + noAnswerText;
        return QByteArray();
    }
    if (tooLarge) {
        errorText = certPrefix + tooLargeText;
        return QByteArray();
    }
    if (reply->error() != QNetworkReply::NoError) {
        errorText = certPrefix + reply->errorString().toUtf8();
        return QByteArray();
    }
    if (const int code = redirectStatus(reply)) {
        errorText = certPrefix + redirectText("the signing service", code);
        return QByteArray();
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue chain = document.object().value(QLatin1String("certificate_chain_pem"));
    // An empty or non-text chain is refused with the same text: a failure always says what went wrong.
    if (!document.isObject() || !chain.isString() || chain.toString().isEmpty()) {
        errorText = "Invalid JSON response from public-cert endpoint.";
        return QByteArray();
    }
    certificateChain = chain.toString().toUtf8();
    return certificateChain;
}

RemoteSignResult C2paSigner::signTbsRemotely(const std::vector<unsigned char>& toBeSigned) {
    RemoteSignResult result;
    if (configuration.authToken1.isEmpty()) {
        result.errorMessage = "Authentication token (authToken1) is missing.";
        qWarning().noquote() << "[C2PA] HMAC Auth failed:" << QString::fromUtf8(result.errorMessage);
        return result;
    }
    if (isCancelled()) {
        result.errorMessage = cancelledText;
        return result;
    }
    const QByteArray problem = configuration.serviceAddressProblem();
    if (!problem.isEmpty()) {
        result.errorMessage = "The signing request was not sent: " + problem;
        return result;
    }
    if (certificateChain.isEmpty()) {
        result.errorMessage = "The signing service's certificate is not known, so its signature cannot be checked.";
        return result;
    }

    // The time stamp is taken once: the service recomputes the MAC from the one in the header.
    const QByteArray timestamp = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    const QByteArray stringToSign =
        QStringLiteral("%1:%2:%3:%4")
            .arg(QLatin1String("POST"), QString::fromUtf8(configuration.signPath),
                 QString::fromUtf8(configuration.authToken1), QString::fromLatin1(timestamp))
            .toUtf8();
    const QByteArray mac =
        QMessageAuthenticationCode::hash(stringToSign, configuration.hmacKey, QCryptographicHash::Sha256).toHex();
    const QByteArray authorization = "HMAC " + mac + ":" + timestamp;
    qInfo().noquote() << "[C2PA] Generating HMAC Auth Header...";

    QNetworkRequest request = requestTo(endpoint(configuration.serviceBaseUrl, configuration.signPath));
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("X-Device-ID", configuration.deviceId);
    const QByteArray tbs(reinterpret_cast<const char*>(toBeSigned.data()), qsizetype(toBeSigned.size()));
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArrayLiteral("form-data; name=\"file\"; filename=\"tbs.bin\""));
    part.setBody(tbs);
    body->append(part);
    qInfo().noquote() << "    - SDK: TBS SHA256:"
                      << QString::fromLatin1(QCryptographicHash::hash(tbs, QCryptographicHash::Sha256).toHex());
    QNetworkReply* reply = networkManager->post(request, body);
    body->setParent(reply);
    bool tooLarge = false;
    boundReply(reply, tooLarge);

    const Wait wait = awaitReply(reply);
    reply->deleteLater();
    if (wait == Wait::Cancelled) {
        result.errorMessage = cancelledText;
        return result;
    }
    if (wait == Wait::TimedOut) {
        result.status = 2;
        result.errorMessage = "A network error occurred: " + noAnswerText;
        return result;
    }
    if (tooLarge) {
        result.errorMessage = "The signing request failed: " + tooLargeText;
        return result;
    }
    const QByteArray replyBody = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (code == 429) {
            result.status = 1;
            result.errorMessage = "The signing service is currently busy. Please try again in a few moments. "
                                  "(Error: Rate Limit Exceeded)";
        } else if (code >= 400 && code <= 499) {
            result.errorMessage =
                "An error occurred while preparing the signature request. (Error: " + QByteArray::number(code) + ")";
        } else if (code >= 500) {
            result.errorMessage = "The signing service is temporarily unavailable. Please try again later. (Error: " +
                                  QByteArray::number(code) + ")";
        } else {
            result.status = 2;
            result.errorMessage = "A network error occurred: " + reply->errorString().toUtf8();
        }
        return result;
    }
    if (const int code = redirectStatus(reply)) {
        result.errorMessage = redirectText("The signing service", code);
        return result;
    }

    const QJsonDocument document = QJsonDocument::fromJson(replyBody);
    const QJsonValue encoded = document.object().value(QLatin1String("signature_base64"));
    if (!document.isObject() || !encoded.isString()) {
        result.errorMessage =
            "Invalid JSON response from signing server: " +
            excerptOf(replyBody, {configuration.authToken1, configuration.hmacKey, authorization, mac});
        return result;
    }
    // Strict decoding: a lenient decoder would skip stray characters and accept a damaged answer.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        result.errorMessage = "The signing service returned a signature that is not valid Base64.";
        return result;
    }
    const std::vector<unsigned char> signature(decoded.decoded.cbegin(), decoded.decoded.cend());
    if (!verifiesWithLeaf(certificateChain, tbs, signature)) {
        result.errorMessage = "The signing service returned a signature that does not match its certificate.";
        return result;
    }
    result.status = 0;
    result.signature = signature;
    return result;
}

std::vector<unsigned char> C2paSigner::requestTimeStamp(const QByteArray& url,
                                                        const std::vector<unsigned char>& query) {
    if (isCancelled())
        throw std::runtime_error(cancelledText.toStdString());
    const QUrl address(QString::fromUtf8(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::runtime_error("The time-stamp authority's address is not an http:// or https:// address.");
    qInfo().noquote() << "[C2PA] Requesting a time stamp from:" << address.toDisplayString();

    QNetworkRequest request = requestTo(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/timestamp-query"));
    request.setRawHeader("Accept", "application/timestamp-reply");
    QNetworkReply* reply =
        networkManager->post(request, QByteArray(reinterpret_cast<const char*>(query.data()), qsizetype(query.size())));
    bool tooLarge = false;
    boundReply(reply, tooLarge);
    const Wait wait = awaitReply(reply);
    reply->deleteLater();
    if (wait == Wait::Cancelled)
        throw std::runtime_error(cancelledText.toStdString());
    if (wait == Wait::TimedOut)
        throw std::runtime_error("The time-stamp authority did not answer in time.");
    if (tooLarge)
        throw std::runtime_error("The time-stamp authority's reply is too large.");
    if (const int code = redirectStatus(reply))
        throw std::runtime_error(redirectText("The time-stamp authority", code).toStdString());
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code >= 400)
        throw std::runtime_error("The time-stamp authority answered with an error (HTTP " + std::to_string(code) +
                                 ").");
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error("The time-stamp authority could not be reached: " +
                                 reply->errorString().toStdString());
    const QByteArray body = reply->readAll();
    return std::vector<unsigned char>(body.cbegin(), body.cend());
}

} // namespace RemoteSigning
