#include "devnet/verify.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "wallet/keys.h"

std::array<uint8_t, 32> sha256(const std::string& bytes) {
  std::array<uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

std::string sha256_hex(const std::string& bytes) {
  auto digest = sha256(bytes);
  return to_hex(digest.data(), digest.size());
}

std::optional<std::array<uint8_t, 32>> parse_public_key_hex(const std::string& text) {
  if (text.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::array<uint8_t, 32> bytes{};
  for (size_t i = 0; i < 32; ++i) {
    int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

namespace {

// Standard Base64 of exactly 64 bytes: 88 characters ending in "==".
std::optional<std::array<uint8_t, 64>> decode_signature(const std::string& text) {
  if (text.size() != 88 || text[86] != '=' || text[87] != '=') return std::nullopt;
  for (size_t i = 0; i < 86; ++i) {
    char c = text[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/';
    if (!ok) return std::nullopt;
  }
  unsigned char decoded[66];
  if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()), 88) != 66)
    return std::nullopt;
  std::array<uint8_t, 64> signature{};
  std::copy(decoded, decoded + 64, signature.begin());
  return signature;
}

}  // namespace

bool verify_signature_b64(const std::array<uint8_t, 32>& public_key, const std::string& message,
                          const std::string& signature_b64) {
  auto signature = decode_signature(signature_b64);
  if (!signature) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}
