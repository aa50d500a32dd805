/*
 * Hashes bytes with SHA-256, reads public keys from hexadecimal and decides whether an Ed25519
 * signature counts. verify_signature_b64 checks the text, the key and the range of S itself, and
 * only what passes reaches OpenSSL, which alone would accept some keys of small order. No state is
 * kept between calls, and malformed input gives false or an empty optional.
 */
#include "devnet/verify.h"

#include <algorithm>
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
  // -1 marks a character outside 0-9 and a-f. Upper case counts as such, so a key has a single
  // accepted spelling.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::array<uint8_t, 32> bytes{};
  for (size_t i = 0; i < 32; ++i) {
    int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "7f" gives high 7 and low 15, so 7 << 4 | 15 = 127.
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

namespace {

// The y coordinates (little-endian, sign bit cleared) of the points of order 1, 2, 4 and 8.
constexpr uint8_t kSmallOrderY[][32] = {
    {0},  // order 4 (x = +-sqrt(-1))
    {1},  // the neutral point
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},  // order 2: y = -1
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},  // order 8
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},  // order 8
};

// The order of the group, L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr uint8_t kGroupOrder[32] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// a < b for little-endian numbers of 32 bytes.
bool less_than(const uint8_t* a, const uint8_t* b) {
  // Byte 31 is the most significant, so the first difference found from the top decides. Equal
  // numbers give false, which makes S = L fail the range check.
  for (int i = 31; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// Standard Base64 of exactly 64 bytes: 88 characters ending in "==".
std::optional<std::array<uint8_t, 64>> decode_signature(const std::string& text) {
  if (text.size() != 88 || text[86] != '=' || text[87] != '=') return std::nullopt;
  // EVP_DecodeBlock skips white space at the ends, so the alphabet is checked here first.
  for (size_t i = 0; i < 86; ++i) {
    char c = text[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/';
    if (!ok) return std::nullopt;
  }
  // 88 characters decode to 88 / 4 * 3 = 66 bytes, because the padding is written out as two zero
  // bytes; the copy below drops them.
  unsigned char decoded[66];
  if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()), 88) != 66)
    return std::nullopt;
  std::array<uint8_t, 64> signature{};
  std::copy(decoded, decoded + 64, signature.begin());
  return signature;
}

}  // namespace

bool is_weak_public_key(const std::array<uint8_t, 32>& public_key) {
  std::array<uint8_t, 32> y = public_key;
  y[31] &= 0x7f;  // the sign of x does not change the order
  // y >= p = 2^255 - 19: 0x7fff...ffed and above.
  bool non_canonical =
      y[31] == 0x7f && y[0] >= 0xed &&
      std::all_of(y.begin() + 1, y.begin() + 31, [](uint8_t b) { return b == 0xff; });
  // Only p to 2^255 - 1 ends here. For example ee ff .. ff 7f is p + 1, the same point as y = 1,
  // which the table lists only in reduced form.
  if (non_canonical) return true;
  for (const auto& small : kSmallOrderY) {
    if (std::equal(y.begin(), y.end(), small)) return true;
  }
  return false;
}

bool verify_signature_b64(const std::array<uint8_t, 32>& public_key, const std::string& message,
                          const std::string& signature_b64) {
  auto signature = decode_signature(signature_b64);
  if (!signature || is_weak_public_key(public_key)) return false;
  // R fills bytes 0 to 31 and S the rest. S + L would satisfy the same equation, giving one
  // message a second signature.
  if (!less_than(signature->data() + 32, kGroupOrder)) return false;  // S must be below L
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // The digest type stays null because Ed25519 does its own hashing.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Errors can return a negative number, which would convert to true without the comparison with
  // 1.
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}
