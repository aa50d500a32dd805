// The system's certificate store is never consulted, even for a CA the system trusts.
//
// The test makes a CA trusted by the system for this process only: in a private mount
// namespace it puts the CA over /etc/ssl/certs (the folder the HTTP library and OpenSSL read
// by default) and points SSL_CERT_FILE and SSL_CERT_DIR at it. Nothing outside the process
// sees the change. Needs the right to create a mount namespace (root); skipped without it.
#include "net/transport.h"

#include "net/tests/error_text.h"
#include "net/tests/https_test_server.h"
#include "net/tests/test_environment.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr const char* kSystemCertificates = "/etc/ssl/certs";

std::string hashed_name(X509* ca_certificate) {
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca_certificate));
  return name;
}

// The same GET with the HTTP library's default trust settings, optionally with a CA blob.
CURLcode plain_library_get(const std::string& url, const std::string* ca_blob) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION,
      +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  curl_blob blob{};
  if (ca_blob != nullptr) {
    blob.data = const_cast<char*>(ca_blob->data());
    blob.len = ca_blob->size();
    blob.flags = CURL_BLOB_COPY;
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result;
}

TEST(SystemTrustTest, ServerTrustedOnlyByTheSystemIsRefused) {
  if (::unshare(CLONE_NEWNS) != 0) {
    GTEST_SKIP() << "cannot create a mount namespace: " << std::strerror(errno);
  }
  // Private first, so that no mount below can reach the rest of the machine.
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
      << std::strerror(errno);

  const test_tls::TestCa system_ca = test_tls::make_test_ca("CA the system trusts");
  test_tls::TemporaryFile store("ca-certificates.crt", system_ca.certificate_pem);
  {
    std::ofstream hashed(store.folder + "/" + hashed_name(system_ca.certificate.get()));
    hashed << system_ca.certificate_pem;
  }
  ASSERT_EQ(::mount(store.folder.c_str(), kSystemCertificates, nullptr, MS_BIND, nullptr), 0)
      << std::strerror(errno);
  test_tls::ScopedEnvironmentVariable cert_file("SSL_CERT_FILE", store.path);
  test_tls::ScopedEnvironmentVariable cert_dir("SSL_CERT_DIR", store.folder);
  test_tls::ScopedEnvironmentVariable no_extra_roots("KORDAN_EXTRA_CA_FILE", std::nullopt);

  test_tls::HttpsTestServer server(test_tls::issue_server_identity(system_ca));
  server.http.Get("/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.start();
  const std::string url = server.base_url() + "/json";

  // The system does trust it: the library's defaults accept the server, and so does a CA
  // blob alone, because the library still reads its default CA folder beside the blob.
  const test_tls::TestCa own_ca = test_tls::make_test_ca("Our own test CA");
  EXPECT_EQ(plain_library_get(url, nullptr), CURLE_OK);
  EXPECT_EQ(plain_library_get(url, &own_ca.certificate_pem), CURLE_OK);

  const std::string refused = "HTTP request failed: certificate not issued by a trusted root";
  EXPECT_EQ(test_tls::error_text([&] { http_get_json(url); }), refused)
      << "with the compiled-in roots";
  test_tls::ScopedTestRoots trust(own_ca.certificate_pem);
  EXPECT_EQ(test_tls::error_text([&] { http_get_json(url); }), refused) << "with test roots";

  ::umount2(kSystemCertificates, MNT_DETACH);
}

}  // namespace
