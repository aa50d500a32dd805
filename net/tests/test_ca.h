#pragma once
// Certificate authorities and server certificates made on the spot for tests, with the
// OpenSSL 3 API: a test CA (self-signed root) and server certificates it issues for
// 127.0.0.1 and localhost. Keys are EC P-256, valid from an hour ago for a day unless
// asked otherwise.
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace test_tls {

struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertificatePtr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct TestCa {
  KeyPtr key;
  CertificatePtr certificate;
  std::string certificate_pem;  // what a client trusts
};

struct ServerIdentity {
  KeyPtr key;
  CertificatePtr certificate;
  std::string certificate_pem;
  std::string key_pem;
};

// When a certificate is valid, in seconds from now.
struct Validity {
  long not_before_seconds = -3600;
  long not_after_seconds = 24 * 3600;
};

// A root CA named `common_name`. Throws std::runtime_error when OpenSSL fails.
TestCa make_test_ca(const std::string& common_name);

// A server certificate signed by `ca` for the given subject alternative names (OpenSSL's
// "IP:...,DNS:..." form), valid as `validity` says.
ServerIdentity issue_server_identity(const TestCa& ca,
                                     const std::string& alt_names = "IP:127.0.0.1,DNS:localhost",
                                     Validity validity = {});

// The PEM text of `certificate`.
std::string certificate_pem(X509* certificate);

}  // namespace test_tls
