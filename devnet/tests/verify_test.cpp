// Signatures anyone can make without a private key, which a bare Ed25519 check lets through.
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>

#include "devnet/testing/share_solver.h"
#include "devnet/verify.h"
#include "wallet/keys.h"

namespace {

using Key = std::array<uint8_t, 32>;

// L, the order of the group, little-endian.
const std::string kGroupOrderHex =
    "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

std::string bytes_from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

Key key_from_hex(const std::string& hex) {
  Key key{};
  std::string bytes = bytes_from_hex(hex);
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// What OpenSSL alone says of the signature, without the node's own checks.
bool openssl_verifies(const Key& key, const std::string& message, const std::string& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  return pkey && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// The forgery R = the neutral point, S = 0 satisfies [S]B = R + [k]A exactly when [k]A is neutral,
// k = SHA-512(R || A || M) mod L. A point of small order has an order dividing 8, so any message
// whose k is a multiple of 8 is forged for it.
const std::string kNeutral = bytes_from_hex("01" + std::string(62, '0'));
const std::string kForgedSignature = kNeutral + std::string(32, '\0');

std::string forged_message(const Key& key) {
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
  std::string order = bytes_from_hex(kGroupOrderHex);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> l(
      BN_lebin2bn(reinterpret_cast<const unsigned char*>(order.data()), 32, nullptr), BN_free);
  for (int i = 0;; ++i) {
    std::string message = "transfer " + std::to_string(i);
    std::string hashed = kNeutral + std::string(key.begin(), key.end()) + message;
    unsigned char h[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const unsigned char*>(hashed.data()), hashed.size(), h);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> k(BN_lebin2bn(h, sizeof h, nullptr), BN_free);
    BN_mod(k.get(), k.get(), l.get(), context.get());
    if (BN_mod_word(k.get(), 8) == 0) return message;
  }
}

TEST(Signatures, KeysOfSmallOrderAreRefusedInEveryEncoding) {
  struct Case {
    const char* key;
    bool openssl_alone_accepts;  // the forgery verifies with OpenSSL's check by itself
  };
  const Case cases[] = {
      // The eight points of small order, canonical.
      {"0100000000000000000000000000000000000000000000000000000000000000", true},
      {"0000000000000000000000000000000000000000000000000000000000000000", true},
      {"0000000000000000000000000000000000000000000000000000000000000080", true},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", true},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85", true},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", true},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", true},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Key key = key_from_hex(c.key);
    std::string message = forged_message(key);
    EXPECT_EQ(openssl_verifies(key, message, kForgedSignature), c.openssl_alone_accepts);
    EXPECT_FALSE(verify_signature_b64(key, message, base64(kForgedSignature)));
  }
}

TEST(Signatures, NonCanonicalEncodingsOfSmallOrderPointsAreRefused) {
  const std::string ff(58, 'f');  // bytes 1 to 29 of the encodings near p
  const std::string cases[] = {
      "0100000000000000000000000000000000000000000000000000000000000080",  // neutral, x "negative"
      "ecff" + ff + "ff",  // y = -1 with the sign bit
      "edff" + ff + "7f",  // y = p, that is 0
      "edff" + ff + "ff",
      "eeff" + ff + "7f",  // y = p + 1, that is 1
      "eeff" + ff + "ff",
  };
  for (const auto& hex : cases) {
    SCOPED_TRACE(hex);
    Key key = key_from_hex(hex);
    std::string message = forged_message(key);
    EXPECT_FALSE(verify_signature_b64(key, message, base64(kForgedSignature)));
  }
}

TEST(Signatures, AnHonestSignatureVerifiesAndItsNonCanonicalTwinDoesNot) {
  Wallet wallet = devnet_testing::new_test_wallet();
  Key key = key_from_hex(wallet.public_key_hex);
  const std::string message = "a transfer";
  std::string b64 = sign_message_b64(wallet.key.get(), message);
  std::string signature(66, '\0');
  EVP_DecodeBlock(reinterpret_cast<unsigned char*>(signature.data()),
                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  signature.resize(64);
  EXPECT_TRUE(verify_signature_b64(key, message, base64(signature)));

  // S + L is the same scalar: a second signature for the same message, which must not count.
  std::string order = bytes_from_hex(kGroupOrderHex);
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = static_cast<unsigned char>(signature[32 + i]) +
                   static_cast<unsigned char>(order[i]) + carry;
    signature[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  EXPECT_FALSE(verify_signature_b64(key, message, base64(signature)));
}

}  // namespace
