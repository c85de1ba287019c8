#pragma once

#include <QByteArray>

#include <ctime>
#include <string>

struct x509_st;
struct x509_store_st;
struct stack_st_X509;

namespace C2pa {

// What a time stamp's authority must be, shared by the checks of our own time stamps and of those a source brings:
// a certificate whose critical extended key usage is time stamping alone, chaining to a configured root.
namespace TimeStampTrust {

// Whether the certificate's extended key usage is present, critical and time stamping alone.
bool timeStampingOnly(x509_st* certificate);
// The certificate's common name, or its whole subject when it has none.
std::string nameOf(x509_st* certificate);
// A store of the roots in pem and how many it holds (null when it could not be made); the caller frees it.
x509_store_st* rootsOf(const QByteArray& pem, int& count);
// 0 when the certificate chains, for time stamping, to a root of the store (the carried certificates serving only
// as intermediates), at `when` (0: now); otherwise OpenSSL's verification error.
int chainError(x509_store_st* roots, x509_st* certificate, stack_st_X509* carried, std::time_t when);

} // namespace TimeStampTrust
} // namespace C2pa
