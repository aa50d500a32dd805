/*
 * Assembles the PEM text that one HTTPS request trusts: a base, which is the compiled-in bundle or
 * a test replacement, followed by the extra file's contents. The variable and the file are read
 * again on every call, so a change takes effect at the next request and an unusable file throws
 * there. The start-up check runs the same reader and discards the text, so both report the same
 * messages. The test replacement is the only mutable state held here, and a mutex guards it.
 */
#include "net/trust_roots.h"

#include "net/embedded_roots.h"
#include "net/small_file.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace trust_roots {
namespace {

std::mutex test_roots_mutex;
// Null selects the compiled-in bundle; an empty string would still count as a replacement.
std::shared_ptr<const std::string> test_roots;  // guarded by test_roots_mutex

std::string extra_file_error(const std::string& path, const std::string& problem) {
  return std::string(kExtraCaFileVariable) + " names \"" + path + "\", which " + problem;
}

// The BIO reads pem in place and takes its length as an int; the cap applied by read_extra_roots
// bounds that length.
std::size_t count_pem_certificates(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) throw std::bad_alloc();
  std::size_t count = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_free(cert);
    ++count;
  }
  ERR_clear_error();  // the read that ends the loop leaves "no start line" behind
  return count;
}

// The contents of the extra root file, checked; nothing when the variable is unset.
std::optional<std::string> read_extra_roots() {
  std::optional<std::string> path = extra_roots_in_effect();
  if (!path) return std::nullopt;

  std::string pem;
  try {
    pem = read_small_file(*path, kMaxTrustRootFileBytes);
  } catch (const std::system_error& error) {
    throw std::runtime_error(extra_file_error(*path, "cannot be read: " + error.code().message()));
  } catch (const UnsuitableFileError& error) {
    throw std::runtime_error(extra_file_error(*path, error.problem));
  }
  // Must precede the pem.back() call below, which needs at least one character, and gives an empty
  // file its own message.
  if (pem.empty()) throw std::runtime_error(extra_file_error(*path, "is empty"));
  if (count_pem_certificates(pem) == 0) {
    throw std::runtime_error(extra_file_error(*path, "holds no PEM certificate"));
  }
  if (pem.back() != '\n') pem.push_back('\n');
  return pem;
}

}  // namespace

std::string_view embedded_bundle() { return {embedded_roots::kPem, embedded_roots::kPemSize}; }

std::size_t embedded_certificate_count() { return embedded_roots::kCertificateCount; }

std::string active_bundle() {
  // Done before the lock is taken, so no file access happens while the mutex is held.
  std::optional<std::string> extra = read_extra_roots();

  std::shared_ptr<const std::string> replaced;
  {
    std::lock_guard<std::mutex> lock(test_roots_mutex);
    // Copying the pointer keeps this text alive after the lock is released, even if another thread
    // restores or replaces the roots.
    replaced = test_roots;
  }
  std::string bundle = replaced ? *replaced : std::string(embedded_bundle());
  if (extra) {
    // Without a line break, the last END marker and the extra file's first BEGIN marker would
    // share one line.
    if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
    bundle += *extra;
  }
  return bundle;
}

std::optional<std::string> extra_roots_in_effect() {
  const char* value = std::getenv(kExtraCaFileVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void check_extra_roots() { (void)read_extra_roots(); }

void replace_for_testing(std::string pem) {
  auto roots = std::make_shared<const std::string>(std::move(pem));
  std::lock_guard<std::mutex> lock(test_roots_mutex);
  test_roots = std::move(roots);
}

void restore_embedded() {
  std::lock_guard<std::mutex> lock(test_roots_mutex);
  test_roots.reset();
}

}  // namespace trust_roots
