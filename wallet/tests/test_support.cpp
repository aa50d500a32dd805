#include "wallet/tests/test_support.h"

#include <openssl/evp.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "wallet/keys.h"

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kordan-wallet-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("can't write " + path);
}

std::vector<std::string> entries_of(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int run_openssl(const std::string& arguments) {
  const int status = std::system(("openssl " + arguments + " 2>/dev/null").c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) != 0) std::cerr << "openssl " << arguments << " failed\n";
  return WEXITSTATUS(status);
}

std::string openssl_wallet_file(const std::string& work_dir, const std::string& name,
                                const std::string& password) {
  const std::string password_file = work_dir + "/openssl-password";
  const std::string key = work_dir + "/openssl-key.pem", public_key = work_dir + "/openssl-pub.der";
  write_file(password_file, password);
  const std::string pass = " -pass file:" + shell_quoted(password_file);
  if (run_openssl("genpkey -algorithm ED25519 -aes-256-cbc" + pass + " -out " +
                  shell_quoted(key)) != 0 ||
      run_openssl("pkey -in " + shell_quoted(key) + " -passin file:" + shell_quoted(password_file) +
                  " -pubout -outform DER -out " + shell_quoted(public_key)) != 0)
    throw std::runtime_error("openssl could not make a key");
  const std::string der = read_file(public_key);
  if (der.size() != 44) throw std::runtime_error("openssl wrote an unexpected public key");
  const auto* raw = reinterpret_cast<const unsigned char*>(der.data()) + 12;
  return nlohmann::json{{"address", derive_address(raw)},
                        {"encrypted_private_key_pem", read_file(key)},
                        {"name", name},
                        {"public_key_hex", to_hex(raw, 32)}}
      .dump(2);
}

std::vector<unsigned char> from_hex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

bool signature_verifies(const unsigned char* raw_public_key, const std::string& message,
                        const std::string& signature_b64) {
  // 88 Base64 characters decode to 66 bytes, the last two the padding's zeros: OpenSSL writes
  // all of them, so the buffer holds all of them.
  unsigned char signature[66];
  if (signature_b64.size() != 88 ||
      EVP_DecodeBlock(signature, reinterpret_cast<const unsigned char*>(signature_b64.data()),
                      88) != 66)
    return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_public_key, 32), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  return key && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature, 64,
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}
