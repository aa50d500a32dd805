#include "devnet/certificates.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kDay = 24 * 60 * 60;

[[noreturn]] void fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char detail[256] = "";
  if (code != 0) ERR_error_string_n(code, detail, sizeof detail);
  ERR_clear_error();
  throw std::runtime_error(what + (code != 0 ? std::string(": ") + detail : std::string()));
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!key) fail("could not generate a key");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr || X509_add_ext(cert, extension, -1) != 1)
    fail("could not add a certificate extension");
  X509_EXTENSION_free(extension);
}

Cert new_certificate(EVP_PKEY* key, const char* common_name, long days, X509* issuer,
                     EVP_PKEY* issuer_key) {
  Cert cert(X509_new(), X509_free);
  if (!cert) fail("could not create a certificate");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random bytes for a serial number");
  serial[0] &= 0x7f;  // positive
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("kordan-devnet"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
  }
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    fail("could not sign a certificate");
  }
  return cert;
}

// Writes through a new file beside the target and renames it over, so a crash never leaves half a
// file.
template <typename Write>
void write_file(const fs::path& path, mode_t mode, Write write) {
  fs::path temporary = path;
  temporary += ".new";
  fs::remove(temporary);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + temporary.string());
  FILE* file = fdopen(fd, "w");
  bool ok = file != nullptr && write(file) == 1;
  ok = file != nullptr && std::fflush(file) == 0 && ::fsync(fd) == 0 && ok;
  if (file != nullptr)
    std::fclose(file);
  else
    ::close(fd);
  if (!ok) {
    fs::remove(temporary);
    fail("cannot write " + path.string());
  }
  fs::rename(temporary, path);
}

void save_key(const fs::path& path, EVP_PKEY* key) {
  write_file(path, 0600, [&](FILE* file) {
    return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

void save_cert(const fs::path& path, X509* cert) {
  write_file(path, 0644, [&](FILE* file) { return PEM_write_X509(file, cert); });
}

Key load_key(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    // A private key that others can read is tightened, not trusted as it stands.
    std::fprintf(stderr, "kordan-devnet: %s was readable by others; made it owner-only\n",
                 path.c_str());
    ::chmod(path.c_str(), 0600);
  }
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::fclose(file);
  if (!key) fail(path.string() + " is not a readable private key");
  return key;
}

Cert load_cert(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr), X509_free);
  std::fclose(file);
  if (!cert) fail(path.string() + " is not a readable certificate");
  return cert;
}

bool server_cert_usable(const fs::path& cert_path, const fs::path& key_path, X509* ca,
                        EVP_PKEY* ca_key) {
  if (!fs::exists(cert_path) || !fs::exists(key_path)) return false;
  try {
    Cert cert = load_cert(cert_path);
    Key key = load_key(key_path);
    time_t soon = time(nullptr) + 7 * kDay;
    return X509_verify(cert.get(), ca_key) == 1 && X509_check_issued(ca, cert.get()) == X509_V_OK &&
           X509_check_private_key(cert.get(), key.get()) == 1 &&
           X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
  } catch (const std::exception&) {
    ERR_clear_error();
    return false;
  }
}

}  // namespace

CertificateFiles ensure_certificates(const std::string& state_dir) {
  fs::path dir = fs::absolute(state_dir);
  CertificateFiles files{(dir / "ca.pem").string(), (dir / "ca-key.pem").string(),
                         (dir / "server.pem").string(), (dir / "server-key.pem").string()};

  if (!fs::exists(files.ca_cert) || !fs::exists(files.ca_key)) {
    Key key = new_key();
    Cert cert = new_certificate(key.get(), "kordan-devnet local CA", 3650, nullptr, nullptr);
    save_key(files.ca_key, key.get());
    save_cert(files.ca_cert, cert.get());
    fs::remove(files.server_cert);  // anything signed by an older CA is useless now
  }
  Key ca_key = load_key(files.ca_key);
  Cert ca = load_cert(files.ca_cert);
  if (X509_check_private_key(ca.get(), ca_key.get()) != 1) {
    ERR_clear_error();
    throw std::runtime_error(files.ca_key + " does not belong to " + files.ca_cert +
                             "; move both away to make a new CA");
  }
  if (!server_cert_usable(files.server_cert, files.server_key, ca.get(), ca_key.get())) {
    Key key = new_key();
    Cert cert = new_certificate(key.get(), "127.0.0.1", 825, ca.get(), ca_key.get());
    save_key(files.server_key, key.get());
    save_cert(files.server_cert, cert.get());
  }
  return files;
}
