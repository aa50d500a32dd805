/*
 * Makes throwaway keys and X.509 certificates in memory for TLS tests. A CA and a server identity
 * follow the same path: a fresh key, an unsigned certificate holding its public half, then issuer
 * name, extensions, signature and PEM text. The signature covers what was set before it, so it has
 * to come after the last change. Failing OpenSSL steps surface as exceptions from one checker, and
 * smart pointers free what was built so far.
 */
#include "net/tests/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace test_tls {
namespace {

// Takes the oldest entry off OpenSSL's error queue for the message. The buffer bounds it:
// ERR_error_string_n cuts a longer text and still ends it with a NUL.
void check(bool ok, const char* what) {
  if (ok) return;
  char detail[256] = "";
  ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
  throw std::runtime_error(std::string("test certificate: ") + what + " failed: " + detail);
}

KeyPtr make_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // `data` points into the BIO's own buffer, which has no closing NUL and dies with the BIO, so
  // the text is copied by length.
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// A certificate for `key` named `common_name`, not yet signed.
CertificatePtr new_certificate(EVP_PKEY* key, const std::string& common_name,
                               Validity validity = {}) {
  CertificatePtr certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* c = certificate.get();
  check(X509_set_version(c, X509_VERSION_3) == 1, "X509_set_version");

  unsigned char serial_bytes[16];
  check(RAND_bytes(serial_bytes, sizeof serial_bytes) == 1, "RAND_bytes");
  serial_bytes[0] &= 0x7f;  // a positive serial number
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
      BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr), &BN_free);
  check(serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(c)) != nullptr,
        "serial number");

  check(X509_gmtime_adj(X509_getm_notBefore(c), validity.not_before_seconds) != nullptr,
        "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(c), validity.not_after_seconds) != nullptr, "notAfter");

  X509_NAME* name = X509_get_subject_name(c);
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Kordan tests"), -1, -1,
                                   0) == 1,
        "subject O");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                   -1, 0) == 1,
        "subject CN");
  check(X509_set_pubkey(c, key) == 1, "X509_set_pubkey");
  return certificate;
}

// `value` is in OpenSSL's configuration syntax. Some values are computed from the context: "hash"
// digests the certificate's public key, and "keyid" copies the issuer's key identifier, so both
// must be in place before the call.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, value);
  const int added = X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one is freed here, before the check that may throw.
  X509_EXTENSION_free(extension);
  check(added == 1, "X509_add_ext");
}

}  // namespace

std::string certificate_pem(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
  return bio_text(bio.get());
}

TestCa make_test_ca(const std::string& common_name) {
  TestCa ca;
  ca.key = make_key();
  ca.certificate = new_certificate(ca.key.get(), common_name);
  X509* c = ca.certificate.get();
  check(X509_set_issuer_name(c, X509_get_subject_name(c)) == 1, "X509_set_issuer_name");
  add_extension(c, c, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(c, c, NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's length, not 1, so success is anything above zero.
  check(X509_sign(c, ca.key.get(), EVP_sha256()) > 0, "X509_sign");
  ca.certificate_pem = certificate_pem(c);
  return ca;
}

ServerIdentity issue_server_identity(const TestCa& ca, const std::string& alt_names,
                                     Validity validity) {
  ServerIdentity identity;
  identity.key = make_key();
  identity.certificate = new_certificate(identity.key.get(), "Kordan test server", validity);
  X509* c = identity.certificate.get();
  X509* issuer = ca.certificate.get();
  check(X509_set_issuer_name(c, X509_get_subject_name(issuer)) == 1, "X509_set_issuer_name");
  add_extension(c, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(c, issuer, NID_key_usage, "critical,digitalSignature");
  add_extension(c, issuer, NID_ext_key_usage, "serverAuth");
  add_extension(c, issuer, NID_subject_key_identifier, "hash");
  // Needs the key identifier that make_test_ca gave the CA; with "always", an issuer without one
  // makes this step fail.
  add_extension(c, issuer, NID_authority_key_identifier, "keyid:always");
  add_extension(c, issuer, NID_subject_alt_name, alt_names.c_str());
  check(X509_sign(c, ca.key.get(), EVP_sha256()) > 0, "X509_sign");
  identity.certificate_pem = certificate_pem(c);

  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // No cipher and no passphrase: the key is written unencrypted, so a server can load it without a
  // prompt.
  check(bio && PEM_write_bio_PrivateKey(bio.get(), identity.key.get(), nullptr, nullptr, 0, nullptr,
                                        nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  identity.key_pem = bio_text(bio.get());
  return identity;
}

}  // namespace test_tls
