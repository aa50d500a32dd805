// The devnet's own certificate authority and its HTTPS server certificate for 127.0.0.1 and
// localhost. Made with OpenSSL on first start in the state folder and reused afterwards; clients
// trust the CA through KORDAN_EXTRA_CA_FILE.
#pragma once
#include <string>

struct CertificateFiles {
  std::string ca_cert;      // ca.pem: what clients trust
  std::string ca_key;       // ca-key.pem, owner-only
  std::string server_cert;  // server.pem
  std::string server_key;   // server-key.pem, owner-only
};

// Makes the CA when ca.pem or ca-key.pem is missing, and the server certificate when it is missing,
// does not chain to the CA or expires within a week. Existing files are never overwritten in place:
// new ones are written beside them and renamed over. Private keys are tightened to owner-only.
// Paths are absolute. Throws std::runtime_error with a message for the user.
CertificateFiles ensure_certificates(const std::string& state_dir);
