#include "C2paSigner.h"

#include "C2paWrapper.h"
#include "HttpExchange.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

const QByteArray certPrefix = "Failed to fetch public cert: ";
const QByteArray cancelledText = "Signing was cancelled.";

// The most a reply may hold: a time-stamp token with its certificates, a certificate chain or a signature take a
// few kilobytes.
constexpr qint64 maxReply = 1 << 20;
// How much of an unexpected reply the user is shown.
constexpr qsizetype excerptLength = 120;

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

QByteArray redirectText(const char* who, int code) {
    return QByteArray(who) + " answered with a redirect to another address (HTTP " + QByteArray::number(code) +
           "), which is not followed.";
}

// A failure to get an answer at all, in words after "the service's reply"/"the service": what the exchange says,
// for the outcomes every request shares. Empty for an answer.
QByteArray exchangeProblem(const HttpExchange::Reply& reply, const char* who) {
    const QByteArray name(who);
    switch (reply.outcome) {
    case HttpExchange::Outcome::Answered:
    case HttpExchange::Outcome::Cancelled:
        return QByteArray();
    case HttpExchange::Outcome::TimedOut:
        return name + " did not answer in time.";
    case HttpExchange::Outcome::TooLarge:
        return name + "'s reply is too large: " + reply.reason.toUtf8() + ".";
    case HttpExchange::Outcome::Undecodable:
        return name + "'s reply cannot be decompressed: " + reply.reason.toUtf8() + ".";
    case HttpExchange::Outcome::Malformed:
        return name + "'s answer is not a valid HTTP reply: " + reply.reason.toUtf8() + ".";
    case HttpExchange::Outcome::NotReached:
        return reply.reason.toUtf8();
    }
    return QByteArray();
}

// A multipart/form-data body of one part, named "file" with the file name "tbs.bin", holding bytes unchanged.
QByteArray formBody(const QByteArray& bytes, QByteArray& contentType) {
    QByteArray boundary = "boundary_.oOo._";
    for (int i = 0; i < 3; ++i)
        boundary += QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    contentType = "multipart/form-data; boundary=\"" + boundary + "\"";
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"tbs.bin\"\r\n\r\n" + bytes +
           "\r\n--" + boundary + "--\r\n";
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

// Whether a finding says something holds, or only that a signer is on no trust list of this machine's.
bool holdsBesidesTrust(const std::string& code) {
    const auto endsWith = [&code](const char* suffix) {
        const size_t length = std::strlen(suffix);
        return code.size() >= length && code.compare(code.size() - length, length, suffix) == 0;
    };
    return endsWith(".validated") || endsWith(".match") || endsWith(".trusted") || endsWith(".insideValidity") ||
           endsWith(".untrusted");
}

// What fails in the signed file's own content credentials, checked as a reader checks them: every finding on its
// active manifest but those that hold or that only concern trust. Those on the manifests of its ingredients are the
// source's history, which the file records as it found it. Empty when nothing fails.
QByteArray ownCredentialsFailure(const std::filesystem::path& signedFile, const std::string& timeStampRoots) {
    C2paWrapper::Validation validation;
    try {
        validation = C2paWrapper::validate(signedFile, timeStampRoots);
    } catch (const std::exception& failure) {
        return QByteArray("The signed file's content credentials cannot be read back: ") + failure.what();
    }
    const std::string active = "self#jumbf=/c2pa/" + validation.activeManifest;
    QByteArrayList failures;
    for (const C2paWrapper::Validation::Finding& finding : validation.findings) {
        const bool own = finding.url == "self#jumbf=/c2pa" || finding.url == active ||
                         finding.url.compare(0, active.size() + 1, active + "/") == 0;
        if (!own || holdsBesidesTrust(finding.code))
            continue;
        QByteArray text = QByteArray::fromStdString(finding.code);
        if (!finding.explanation.empty())
            text += " (" + QByteArray::fromStdString(finding.explanation) + ")";
        failures.append(text);
    }
    if (failures.isEmpty())
        return QByteArray();
    return "The signed file's content credentials do not validate: " + failures.join("; ") + ".";
}

QByteArray utcText(const ASN1_TIME* time) {
    std::tm when{};
    if (!time || ASN1_TIME_to_tm(time, &when) != 1)
        return "an unreadable date";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &when);
    return text;
}

} // namespace

namespace RemoteSigning {

QByteArray C2paSigner::timeStampTimeProblem(const std::vector<unsigned char>& reply) {
    const unsigned char* p = reply.data();
    TS_RESP* response = d2i_TS_RESP(nullptr, &p, long(reply.size()));
    ERR_clear_error();
    if (!response)
        return QByteArray();
    TS_TST_INFO* info = TS_RESP_get_tst_info(response);
    std::tm when{};
    const bool readable = info && ASN1_TIME_to_tm(TS_TST_INFO_get_time(info), &when) == 1;
    TS_RESP_free(response);
    ERR_clear_error();
    if (!info)
        return QByteArray(); // a refusal: its status says why
    if (!readable)
        return "The time-stamp authority's token states no time that can be read.";
    const QDateTime stated(QDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday),
                           QTime(when.tm_hour, when.tm_min, when.tm_sec), Qt::UTC);
    const qint64 ahead = QDateTime::currentDateTimeUtc().secsTo(stated);
    const qint64 off = ahead < 0 ? -ahead : ahead;
    if (off <= maxClockSkewSeconds)
        return QByteArray();
    const QByteArray amount =
        off < 2 * 86400 ? QByteArray::number((off + 59) / 60) + " minutes" : QByteArray::number(off / 86400) + " days";
    return "The time-stamp authority's token states " +
           stated.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + " UTC, " + amount +
           (ahead > 0 ? " ahead of" : " behind") + " this computer's clock: a time stamp must lie within " +
           QByteArray::number(maxClockSkewSeconds / 60) + " minutes of it.";
}

QByteArray C2paSigner::certificateProblem(const QByteArray& chainPem) {
    BIO* bio = BIO_new_mem_buf(chainPem.constData(), int(chainPem.size()));
    X509* leaf = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    ERR_clear_error();
    if (!leaf)
        return "The signing service's certificate cannot be read.";
    QByteArray problem;
    if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0)
        problem = "The signing service's certificate is not valid before " + utcText(X509_get0_notBefore(leaf)) +
                  ": it cannot sign now (or this computer's clock is wrong).";
    else if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0)
        problem = "The signing service's certificate expired on " + utcText(X509_get0_notAfter(leaf)) +
                  ": it cannot sign now.";
    X509_free(leaf);
    if (!problem.isEmpty())
        return problem;
    // The rest is judged by the rule the validation of signed files applies.
    if (const std::string profile = C2paWrapper::signingCertificateProblem(text(chainPem)); !profile.empty())
        return "The signing service's certificate cannot sign content credentials. " +
               QByteArray::fromStdString(profile);
    return QByteArray();
}

C2paSigner::C2paSigner(const C2paConfiguration& configuration, QSharedPointer<QAtomicInt> cancelFlag)
    : configuration(configuration)
    , cancelFlag(std::move(cancelFlag)) {}

HttpExchange::Reply C2paSigner::exchange(HttpExchange::Request request) const {
    HttpExchange::Bounds bounds;
    bounds.timeoutMs = configuration.replyTimeoutMs;
    bounds.maxBody = maxReply;
    // HTTPS to the service and to the authority is verified against the system's store and the roots the
    // installation names.
    request.extraRootsPem = configuration.timestampTrustAnchors;
    return HttpExchange::run(request, bounds, [this] { return isCancelled(); });
}

bool C2paSigner::isCancelled() const {
    return cancelFlag && cancelFlag->loadAcquire() != 0;
}

bool C2paSigner::signFile(const QByteArray& inputPath, const QByteArray& outputPath, const QByteArray& manifestJson,
                          const QByteArray& ingredientJson, const QByteArray& ingredientSourcePath,
                          const QImage& ingredientThumbnail, const QImage& claimThumbnail, const QImage& icon,
                          QByteArray& errorText) {
    // An address that must not be used fails before anything is asked of anyone, and before any text could name it.
    if (!configuration.timestampAuthorityUrl.isEmpty()) {
        if (const QByteArray problem = C2paConfiguration::timestampAddressProblem(configuration.timestampAuthorityUrl);
            !problem.isEmpty()) {
            errorText = problem;
            return false;
        }
    }
    const QByteArray chain = fetchPublicCert(errorText);
    if (chain.isEmpty())
        return false;
    // Checked before anything is signed or stamped: no time stamp makes a signature of today's with an expired
    // certificate valid.
    if (const QByteArray problem = certificateProblem(chain); !problem.isEmpty()) {
        errorText = problem;
        return false;
    }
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
        // Reported signed only when a reader would find the file's own credentials hold.
        if (const QByteArray failure =
                ownCredentialsFailure(filePath(outputPath), text(configuration.timestampTrustAnchors));
            !failure.isEmpty()) {
            std::error_code ignored;
            std::filesystem::remove(filePath(outputPath), ignored);
            errorText = failure;
            return false;
        }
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
    HttpExchange::Request request;
    request.url = endpoint(configuration.serviceBaseUrl, configuration.publicCertPath);
    const HttpExchange::Reply reply = exchange(request);
    if (reply.outcome == HttpExchange::Outcome::Cancelled) {
        errorText = cancelledText;
        return QByteArray();
    }
    if (reply.outcome != HttpExchange::Outcome::Answered) {
        errorText = certPrefix + exchangeProblem(reply, "the signing service");
        return QByteArray();
    }
    if (reply.status >= 300 && reply.status <= 399) {
        errorText = certPrefix + redirectText("the signing service", reply.status);
        return QByteArray();
    }
    if (reply.status < 200 || reply.status > 299) {
        errorText =
            certPrefix + "the signing service answered with an error (HTTP " + QByteArray::number(reply.status) + ").";
        return QByteArray();
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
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

    const QByteArray tbs(reinterpret_cast<const char*>(toBeSigned.data()), qsizetype(toBeSigned.size()));
    HttpExchange::Request request;
    request.method = "POST";
    request.url = endpoint(configuration.serviceBaseUrl, configuration.signPath);
    QByteArray contentType;
    request.body = formBody(tbs, contentType);
    request.headers = {
        {"Authorization", authorization}, {"X-Device-ID", configuration.deviceId}, {"Content-Type", contentType}};
    qInfo().noquote() << "    - SDK: TBS SHA256:"
                      << QString::fromLatin1(QCryptographicHash::hash(tbs, QCryptographicHash::Sha256).toHex());
    const HttpExchange::Reply reply = exchange(request);
    switch (reply.outcome) {
    case HttpExchange::Outcome::Answered:
        break;
    case HttpExchange::Outcome::Cancelled:
        result.errorMessage = cancelledText;
        return result;
    case HttpExchange::Outcome::TimedOut:
    case HttpExchange::Outcome::NotReached:
    case HttpExchange::Outcome::Malformed:
        // No HTTP answer: a failure of the network, as the service never told anything.
        result.status = 2;
        result.errorMessage = "A network error occurred: " + exchangeProblem(reply, "the signing service");
        return result;
    case HttpExchange::Outcome::TooLarge:
    case HttpExchange::Outcome::Undecodable:
        result.errorMessage = "The signing request failed: " + exchangeProblem(reply, "the signing service");
        return result;
    }
    const int code = reply.status;
    if (code == 429) {
        result.status = 1;
        result.errorMessage = "The signing service is currently busy. Please try again in a few moments. "
                              "(Error: Rate Limit Exceeded)";
        return result;
    }
    if (code == 401) {
        // The service did not accept the account token, the key or the device: saying so tells the user what to
        // look at, where "preparing the request" would not.
        result.errorMessage = "The signing service refused the credentials. (Error: 401)";
        return result;
    }
    if (code >= 400 && code <= 499) {
        result.errorMessage =
            "An error occurred while preparing the signature request. (Error: " + QByteArray::number(code) + ")";
        return result;
    }
    if (code >= 500) {
        result.errorMessage = "The signing service is temporarily unavailable. Please try again later. (Error: " +
                              QByteArray::number(code) + ")";
        return result;
    }
    if (code >= 300) {
        result.errorMessage = redirectText("The signing service", code);
        return result;
    }
    const QByteArray& replyBody = reply.body;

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
    if (const QByteArray problem = C2paConfiguration::timestampAddressProblem(url); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const QUrl address(QString::fromUtf8(url), QUrl::StrictMode);
    // The authority by its host alone: the path and the query may hold what the installation keeps to itself.
    qInfo().noquote() << "[C2PA] Requesting a time stamp from:"
                      << address.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                          QUrl::RemoveFragment);

    HttpExchange::Request request;
    request.method = "POST";
    request.url = address;
    request.headers = {{"Content-Type", "application/timestamp-query"}, {"Accept", "application/timestamp-reply"}};
    request.body = QByteArray(reinterpret_cast<const char*>(query.data()), qsizetype(query.size()));
    const HttpExchange::Reply reply = exchange(request);
    switch (reply.outcome) {
    case HttpExchange::Outcome::Answered:
        break;
    case HttpExchange::Outcome::Cancelled:
        throw std::runtime_error(cancelledText.toStdString());
    case HttpExchange::Outcome::NotReached:
        throw std::runtime_error("The time-stamp authority could not be reached: " + reply.reason.toStdString());
    default: {
        const QByteArray problem = exchangeProblem(reply, "The time-stamp authority");
        throw std::runtime_error(problem.toStdString());
    }
    }
    if (reply.status >= 300 && reply.status <= 399)
        throw std::runtime_error(redirectText("The time-stamp authority", reply.status).toStdString());
    if (reply.status >= 400 || reply.status < 200)
        throw std::runtime_error("The time-stamp authority answered with an error (HTTP " +
                                 std::to_string(reply.status) + ").");
    std::vector<unsigned char> stamp(reply.body.cbegin(), reply.body.cend());
    if (const QByteArray problem = timeStampTimeProblem(stamp); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    return stamp;
}

} // namespace RemoteSigning
