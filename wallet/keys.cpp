#include "wallet/keys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::string_view kAddressPrefix = "KRD";
constexpr std::size_t kAddressHexDigits = 40;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFreeAll {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string base64_one_line(const unsigned char* bytes, std::size_t length) {
  std::unique_ptr<BIO, BioFreeAll> chain(BIO_new(BIO_f_base64()));
  BIO* sink = BIO_new(BIO_s_mem());
  if (!chain || !sink) {
    BIO_free(sink);
    throw std::runtime_error("out of memory while encoding a signature");
  }
  BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
  BIO_push(chain.get(), sink);
  if (BIO_write(chain.get(), bytes, static_cast<int>(length)) != static_cast<int>(length) ||
      BIO_flush(chain.get()) != 1)
    throw std::runtime_error("couldn't encode the signature as Base64");
  char* data = nullptr;
  const long size = BIO_get_mem_data(sink, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::string to_hex(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (std::size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return text;
}

std::string address_of_public_key_hex(std::string_view public_key_hex) {
  unsigned char raw[32];
  if (public_key_hex.size() != 2 * sizeof raw) return "";
  for (std::size_t i = 0; i < sizeof raw; ++i) {
    const char high = public_key_hex[2 * i], low = public_key_hex[2 * i + 1];
    if (!is_lower_hex_digit(high) || !is_lower_hex_digit(low)) return "";
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    raw[i] = static_cast<unsigned char>(value(high) * 16 + value(low));
  }
  return derive_address(raw);
}

std::string derive_address(const unsigned char* raw_public_key) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(raw_public_key, 32, digest);
  return std::string(kAddressPrefix) + to_hex(digest, sizeof digest).substr(0, kAddressHexDigits);
}

bool is_valid_address(std::string_view text) {
  if (text.size() != kAddressPrefix.size() + kAddressHexDigits) return false;
  if (text.substr(0, kAddressPrefix.size()) != kAddressPrefix) return false;
  for (char c : text.substr(kAddressPrefix.size()))
    if (!is_lower_hex_digit(c)) return false;
  return true;
}

bool reads_as_address(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!lowered.starts_with("krd")) return false;
  return is_valid_address(std::string(kAddressPrefix) + lowered.substr(kAddressPrefix.size()));
}

std::string sign_message_b64(EVP_PKEY* key, std::string_view message) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) throw std::runtime_error("EVP_MD_CTX_new failed");
  // No digest: Ed25519 signs the message itself.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
    throw std::runtime_error("EVP_DigestSignInit failed");

  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t signature_length = 0;
  if (EVP_DigestSign(ctx.get(), nullptr, &signature_length, bytes, message.size()) != 1)
    throw std::runtime_error("EVP_DigestSign failed");
  std::vector<unsigned char> signature(signature_length, 0);
  const int signed_ok =
      EVP_DigestSign(ctx.get(), signature.data(), &signature_length, bytes, message.size());
  ctx.reset();
  if (signed_ok != 1) throw std::runtime_error("EVP_DigestSign failed");
  return base64_one_line(signature.data(), signature_length);
}
