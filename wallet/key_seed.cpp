#include "wallet/key_seed.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "wallet/keys.h"

KeySeed key_seed_of(EVP_PKEY* key) {
  KeySeed seed{};
  std::size_t length = seed.size();
  if (key == nullptr || !EVP_PKEY_is_a(key, "ED25519") ||
      EVP_PKEY_get_raw_private_key(key, seed.data(), &length) != 1 || length != seed.size()) {
    OPENSSL_cleanse(seed.data(), seed.size());
    throw std::runtime_error("wallet key isn't a valid Ed25519 key");
  }
  return seed;
}

std::shared_ptr<EVP_PKEY> key_of_seed(const KeySeed& seed) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (key == nullptr) throw std::runtime_error("couldn't make an Ed25519 key of the seed");
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

bool is_blank_or_line_break(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string key_seed_hex(const KeySeed& seed) { return to_hex(seed.data(), seed.size()); }

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string kKeyForm =
    "a private key is 64 hexadecimal digits (0-9, a-f), as \"Reveal private key\" shows it; ";

}  // namespace

KeySeed key_seed_of_hex(std::string_view text) {
  while (!text.empty() && is_blank_or_line_break(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_or_line_break(text.back())) text.remove_suffix(1);
  KeySeed seed{};
  if (text.size() != 2 * seed.size())
    throw std::invalid_argument(kKeyForm + "this text has " + std::to_string(text.size()) +
                                " characters");
  for (std::size_t i = 0; i < seed.size(); ++i) {
    const int high = hex_value(text[2 * i]), low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      OPENSSL_cleanse(seed.data(), seed.size());
      throw std::invalid_argument(kKeyForm +
                                  "this text has a character that is not a hexadecimal digit");
    }
    seed[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return seed;
}
