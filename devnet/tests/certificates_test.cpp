// The devnet's CA and server certificate, checked with the openssl tool itself.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "devnet/certificates.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder for each object, removed with its contents at the end of the test, so tests share
// no keys.
struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kordan-devnet-certs-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Gives 0 only when the tool succeeds. The arguments pass through a shell unquoted, so paths in
// them must not contain spaces.
int openssl(const std::string& arguments) {
  return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str());
}

mode_t mode_of(const std::string& path) {
  // Zeroed first, so a file that cannot be examined yields mode 0 and fails a comparison with
  // 0600.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(Certificates, TheServerCertificateChainsToTheCaFor127001AndLocalhostOnly) {
  TempDir dir;
  CertificateFiles files = ensure_certificates(dir.path);
  EXPECT_TRUE(fs::path(files.ca_cert).is_absolute());
  for (const char* name : {"127.0.0.1", "localhost"}) {
    // The tool matches IP addresses and host names with separate options, so each name needs its
    // own check.
    std::string check =
        std::string(name) == "localhost" ? "-verify_hostname localhost" : "-verify_ip 127.0.0.1";
    EXPECT_EQ(openssl("verify -purpose sslserver " + check + " -CAfile " + files.ca_cert + " " +
                      files.server_cert),
              0)
        << name;
  }
  // The chain is the same as above and only the name differs, so a certificate accepted for any
  // host would fail here.
  EXPECT_NE(openssl("verify -verify_hostname example.com -CAfile " + files.ca_cert + " " +
                    files.server_cert),
            0);
  // The CA may sign; the server certificate may not.
  EXPECT_NE(openssl("verify -CAfile " + files.server_cert + " " + files.ca_cert), 0);
  // Each key belongs to its certificate.
  EXPECT_EQ(
      openssl("x509 -in " + files.server_cert + " -noout -pubkey -out " + dir.path + "/a.pub"), 0);
  // The public half is derived from the private key and compared with the one in the certificate,
  // which shows that they form a pair.
  EXPECT_EQ(openssl("pkey -in " + files.server_key + " -pubout -out " + dir.path + "/b.pub"), 0);
  EXPECT_EQ(read(dir.path + "/a.pub"), read(dir.path + "/b.pub"));
}

TEST(Certificates, PrivateKeysAreOwnerOnlyAndLooseOnesAreTightened) {
  TempDir dir;
  CertificateFiles files = ensure_certificates(dir.path);
  EXPECT_EQ(mode_of(files.ca_key), 0600u);
  EXPECT_EQ(mode_of(files.server_key), 0600u);
  ::chmod(files.server_key.c_str(), 0644);
  // The files already exist, so this exercises the reuse path, which has to correct the mode as
  // well.
  ensure_certificates(dir.path);
  EXPECT_EQ(mode_of(files.server_key), 0600u);
}

TEST(Certificates, AreReusedAndOnlyTheMissingServerCertificateIsRemade) {
  TempDir dir;
  CertificateFiles first = ensure_certificates(dir.path);
  // The contents are kept as text because later calls work on the same paths.
  std::string ca = read(first.ca_cert), server = read(first.server_cert);
  CertificateFiles second = ensure_certificates(dir.path);
  EXPECT_EQ(read(second.ca_cert), ca);
  EXPECT_EQ(read(second.server_cert), server);

  // Only the certificate goes; the CA files and the server key stay in place.
  fs::remove(first.server_cert);
  ensure_certificates(dir.path);
  EXPECT_EQ(read(first.ca_cert), ca);  // clients that trust the CA keep trusting the devnet
  EXPECT_NE(read(first.server_cert), server);
  EXPECT_EQ(openssl("verify -CAfile " + first.ca_cert + " " + first.server_cert), 0);
}

TEST(Certificates, AKeyThatDoesNotBelongToTheCaIsRefused) {
  TempDir dir, other;
  CertificateFiles files = ensure_certificates(dir.path);
  CertificateFiles foreign = ensure_certificates(other.path);
  // The folder now has its own CA certificate beside the private key of another CA, each valid by
  // itself but not a pair.
  fs::copy_file(foreign.ca_key, files.ca_key, fs::copy_options::overwrite_existing);
  try {
    ensure_certificates(dir.path);
    FAIL() << "a CA key of another CA was used";
  } catch (const std::runtime_error& e) {
    // Checking the wording makes sure that the mismatch was the reason, not some other failure
    // such as an unreadable file.
    EXPECT_NE(std::string(e.what()).find("does not belong to"), std::string::npos) << e.what();
  }
}

}  // namespace
