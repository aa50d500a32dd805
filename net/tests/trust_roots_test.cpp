// The compiled-in roots and the KORDAN_EXTRA_CA_FILE seam.
#include "net/trust_roots.h"
#include "net/transport.h"

#include "net/tests/error_text.h"
#include "net/tests/https_test_server.h"
#include "net/tests/test_environment.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>

namespace {

// The search resumes one character past each hit, so overlapping matches each count: "aa" is found
// twice in "aaa".
std::size_t count_occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Counts the blocks OpenSSL can decode as X.509. The loop ends at the first read that yields no
// certificate, so a broken block also hides the ones after it and lowers the count.
std::size_t parse_certificates(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  std::size_t count = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_free(cert);
    ++count;
  }
  // The read that ends the loop leaves an entry in this thread's OpenSSL error queue; left there,
  // a later TLS call on the thread could report it as its own.
  ERR_clear_error();
  return count;
}

TEST(EmbeddedRootsTest, HoldEveryCertificateOfTheBuildBundleAsCleanPem) {
  std::ifstream source(KORDAN_CA_BUNDLE_PATH, std::ios::binary);
  ASSERT_TRUE(source) << KORDAN_CA_BUNDLE_PATH;
  std::stringstream text;
  text << source.rdbuf();

  const std::string_view bundle = trust_roots::embedded_bundle();
  const std::size_t blocks = count_occurrences(bundle, "-----BEGIN CERTIFICATE-----\n");
  EXPECT_GT(blocks, 100u);
  // The source file is searched without the newline, so its line endings do not affect the count,
  // while the bundle must have a bare newline after every marker.
  EXPECT_EQ(blocks, count_occurrences(text.str(), "-----BEGIN CERTIFICATE-----"));
  EXPECT_EQ(blocks, trust_roots::embedded_certificate_count());
  // Equal numbers mean that each block decodes, not just that its markers are in place.
  EXPECT_EQ(parse_certificates(bundle), blocks);
  EXPECT_EQ(count_occurrences(bundle, "-----END CERTIFICATE-----\n"), blocks);
  EXPECT_TRUE(bundle.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(bundle.ends_with("-----END CERTIFICATE-----\n"));
  // Nothing but certificate blocks: no comment, blank or stray line.
  std::size_t line_start = 0;
  while (line_start < bundle.size()) {
    const std::size_t line_end = bundle.find('\n', line_start);
    // This has to stop the test: with npos, line_end + 1 wraps to 0 and the loop would start over
    // from the first line without end.
    ASSERT_NE(line_end, std::string_view::npos);
    const std::string_view line = bundle.substr(line_start, line_end - line_start);
    const bool marker =
        line == "-----BEGIN CERTIFICATE-----" || line == "-----END CERTIFICATE-----";
    // A carriage return is outside this alphabet and differs from both markers, so CRLF line ends
    // fail here too.
    ASSERT_TRUE(marker ||
                (!line.empty() &&
                 line.find_first_not_of(
                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                     std::string_view::npos))
        << "line: " << line;
    line_start = line_end + 1;
  }
}

// A server whose certificate comes from its own test CA, answering GET /json with {}.
struct CaAndServer {
  explicit CaAndServer(const std::string& name)
      : ca(test_tls::make_test_ca(name)), server(test_tls::issue_server_identity(ca)) {
    // The route is registered before start(), so no request can reach the server without it.
    server.http.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"served": true})", "application/json");
    });
    server.start();
  }
  std::string url() const { return server.base_url() + "/json"; }

  // Members are initialised in declaration order, and the server's identity is issued from ca, so
  // ca must stay first.
  test_tls::TestCa ca;
  test_tls::HttpsTestServer server;
};

using test_tls::error_text;

// The prefix comes from throw_request_failed and the rest from certificate_problem's answer for an
// issuer that is not among the roots.
const std::string kVerificationFailed =
    "HTTP request failed: certificate not issued by a trusted root";

TEST(ExtraRootsTest, CompiledInRootsAloneDoNotTrustATestCa) {
  CaAndServer node("Private network CA");
  // Clears any value inherited from the shell that runs the tests, which could otherwise add roots
  // and change the result.
  test_tls::ScopedEnvironmentVariable unset("KORDAN_EXTRA_CA_FILE", std::nullopt);
  EXPECT_EQ(trust_roots::extra_roots_in_effect(), std::nullopt);
  EXPECT_EQ(error_text([&] { http_get_json(node.url()); }), kVerificationFailed);
}

TEST(ExtraRootsTest, FileNamedInTheEnvironmentAddsItsRootsToTheCompiledInOnes) {
  CaAndServer node("Private network CA");
  // The variable carries only a path and the file is read during each request, so the file has to
  // outlive the calls below.
  test_tls::TemporaryFile ca_file("devnet-ca.pem", node.ca.certificate_pem);
  test_tls::ScopedEnvironmentVariable extra("KORDAN_EXTRA_CA_FILE", ca_file.path);

  EXPECT_EQ(trust_roots::extra_roots_in_effect(), ca_file.path);
  EXPECT_NO_THROW(trust_roots::check_extra_roots());
  EXPECT_EQ(http_get_json(node.url())["served"], true);
  // Added, not replacing: the compiled-in roots are still all there.
  const std::string active = trust_roots::active_bundle();
  EXPECT_TRUE(active.starts_with(trust_roots::embedded_bundle()));
  // active_bundle adds a newline to a file that lacks one, so this match also relies on the test
  // CA's PEM ending in a newline.
  EXPECT_TRUE(active.ends_with(node.ca.certificate_pem));
}

TEST(ExtraRootsTest, ExtraRootsAreAlsoAddedToTestRoots) {
  CaAndServer own("Test CA");
  CaAndServer devnet("Devnet CA");
  // Here the base is the replaced roots, so the active bundle is own's PEM followed by devnet's.
  // Each request succeeds only if its half is present.
  test_tls::ScopedTestRoots trust(own.ca.certificate_pem);
  test_tls::TemporaryFile ca_file("devnet-ca.pem", devnet.ca.certificate_pem);
  test_tls::ScopedEnvironmentVariable extra("KORDAN_EXTRA_CA_FILE", ca_file.path);

  EXPECT_EQ(http_get_json(own.url())["served"], true);
  EXPECT_EQ(http_get_json(devnet.url())["served"], true);
}

TEST(ExtraRootsTest, EmptyVariableMeansNoExtraRoots) {
  // getenv returns a pointer to an empty string here, not null, so this covers the second half of
  // the condition in extra_roots_in_effect.
  test_tls::ScopedEnvironmentVariable empty("KORDAN_EXTRA_CA_FILE", "");
  EXPECT_EQ(trust_roots::extra_roots_in_effect(), std::nullopt);
  EXPECT_NO_THROW(trust_roots::check_extra_roots());
  EXPECT_EQ(trust_roots::active_bundle(), trust_roots::embedded_bundle());
}

TEST(ExtraRootsTest, UnusableFileIsAnErrorAtStartUpCheckAndOnEveryRequest) {
  CaAndServer node("Private network CA");
  test_tls::TemporaryFile empty("empty.pem", "");
  test_tls::TemporaryFile not_pem("notes.txt", "these are not certificates\n");
  // One byte over the limit: 4 * 1024 * 1024 + 1 = 4194305. The content holds no certificate
  // either, so the expected message also shows that size is judged first.
  test_tls::TemporaryFile big("big.pem", std::string(4 * 1024 * 1024 + 1, '\n'));
  // Opening a FIFO for reading normally waits for a writer, so a reader that ignored the file type
  // could hang here instead of failing.
  const std::string fifo_path = empty.folder + "/fifo.pem";
  test_tls::FifoInTheWay fifo(fifo_path);

  struct Case {
    std::string path;
    std::string problem;
  };
  // The absent file arrives as a system_error and gets the "cannot be read" prefix. The folder,
  // the big file and the FIFO are refused by read_small_file with its own wording, and the last
  // two pass it and fail the checks on the contents.
  const Case cases[] = {
      {empty.folder + "/absent.pem", "cannot be read: No such file or directory"},
      {empty.folder, "is not a regular file"},
      {big.path, "is larger than 4194304 bytes"},
      {fifo_path, "is not a regular file"},
      {empty.path, "is empty"},
      {not_pem.path, "holds no PEM certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test_tls::ScopedEnvironmentVariable extra("KORDAN_EXTRA_CA_FILE", c.path);
    const std::string message = "KORDAN_EXTRA_CA_FILE names \"" + c.path + "\", which " + c.problem;
    // The path is reported even though the file is unusable, because this call looks at the
    // variable alone.
    EXPECT_EQ(trust_roots::extra_roots_in_effect(), c.path);
    EXPECT_EQ(error_text([] { trust_roots::check_extra_roots(); }), message);
    // No "HTTP request failed: " prefix: perform_request builds the root bundle before it creates
    // a curl handle, and that error passes through unchanged. GET and POST share this path.
    EXPECT_EQ(error_text([&] { http_get_json(node.url()); }), message);
    EXPECT_EQ(error_text([&] { http_post_json(node.url(), {{"a", 1}}); }), message);
  }
}

}  // namespace
