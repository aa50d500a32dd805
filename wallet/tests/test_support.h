#pragma once
// Helpers for wallet tests: scratch folders, whole-file I/O and the openssl command-line tool.

#include <stdexcept>
#include <string>
#include <vector>

// Well-formed addresses of made-up accounts: the test's own, and two others.
inline const std::string kMe = "KRD" + std::string(40, 'a');
inline const std::string kBob = "KRD" + std::string(40, 'b');
inline const std::string kCarol = "KRD" + std::string(40, 'c');

// A fresh folder under the system's temporary folder, removed with everything in it.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// Names of every entry in `directory`, "." and ".." left out, sorted.
std::vector<std::string> entries_of(const std::string& directory);

// Runs the openssl tool with `arguments` (already quoted for the shell); returns its exit status.
// Its output on standard error is kept out of the test log unless it fails.
int run_openssl(const std::string& arguments);
// The text of a wallet file named `name` for `password` whose key block the openssl tool wrote
// with its default PBKDF2 iteration count (2048, not our 600,000): quick to unlock, for tests that
// unlock many times. Scratch files go to `work_dir`. Throws std::runtime_error when the tool fails.
std::string openssl_wallet_file(const std::string& work_dir, const std::string& name,
                                const std::string& password);
// Quotes `text` for /bin/sh.
std::string shell_quoted(const std::string& text);

// The message of the std::runtime_error that `action` throws, or "(nothing thrown)".
std::string thrown_by(auto&& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

// Decodes lower-case hexadecimal text.
std::vector<unsigned char> from_hex(const std::string& hex);

// True when `signature_b64`, the Base64 of 64 bytes, is an Ed25519 signature of `message` by the
// raw 32-byte public key, checked with OpenSSL's own verifier.
bool signature_verifies(const unsigned char* raw_public_key, const std::string& message,
                        const std::string& signature_b64);
