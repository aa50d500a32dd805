#include "wallet/key_encryption.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "wallet/wallet.h"

namespace {

struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
struct X509SigFree {
  void operator()(X509_SIG* sig) const { X509_SIG_free(sig); }
};
struct AlgorFree {
  void operator()(X509_ALGOR* algor) const { X509_ALGOR_free(algor); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

std::string encrypt_private_key_pem(EVP_PKEY* key, std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return {};
  // The unencrypted PKCS#8 structure; its free cleanses the key bytes.
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> plain(EVP_PKEY2PKCS8(key));
  if (!plain) return {};
  // Null salt and IV: OpenSSL draws fresh random ones.
  std::unique_ptr<X509_ALGOR, AlgorFree> scheme(
      PKCS5_pbe2_set_iv_ex(EVP_aes_256_cbc(), kKeyDerivationIterations, nullptr,
                           kKeyDerivationSaltBytes, nullptr, NID_hmacWithSHA256, nullptr));
  if (!scheme) return {};
  const char* bytes = password.empty() ? "" : password.data();
  std::unique_ptr<X509_SIG, X509SigFree> encrypted(PKCS8_set0_pbe_ex(
      bytes, static_cast<int>(password.size()), plain.get(), scheme.get(), nullptr, nullptr));
  if (!encrypted) {
    ERR_clear_error();
    return {};
  }
  scheme.release();  // now owned by `encrypted`

  std::unique_ptr<BIO, BioFree> sink(BIO_new(BIO_s_mem()));
  if (!sink || PEM_write_bio_PKCS8(sink.get(), encrypted.get()) != 1) {
    ERR_clear_error();
    return {};
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(sink.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

bool is_one_encrypted_key_block(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN ENCRYPTED PRIVATE KEY-----";
  constexpr std::string_view kEnd = "-----END ENCRYPTED PRIVATE KEY-----";
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = pem.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return false;
  pem = pem.substr(first, pem.find_last_not_of(kBlank) - first + 1);
  if (!pem.starts_with(kBegin) || !pem.ends_with(kEnd) || pem.size() < kBegin.size() + kEnd.size())
    return false;
  const std::string_view body = pem.substr(kBegin.size(), pem.size() - kBegin.size() - kEnd.size());
  // Base64 and line ends only: no header lines, no other block's markers.
  return body.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n") ==
         std::string_view::npos;
}

EVP_PKEY* decrypt_private_key_pem(std::string_view pem, std::string_view password) {
  if (pem.size() > INT_MAX || !is_one_encrypted_key_block(pem)) return nullptr;
  std::unique_ptr<BIO, BioFree> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!source) return nullptr;
  // The callback reads the caller's bytes in place: no copy of the password is made here.
  EVP_PKEY* key = PEM_read_bio_PrivateKey(source.get(), nullptr, wallet_pem_password_cb,
                                          const_cast<std::string_view*>(&password));
  // A failed attempt leaves its reasons on this thread's error queue; later TLS calls must not
  // mistake them for their own.
  if (!key) ERR_clear_error();
  return key;
}
