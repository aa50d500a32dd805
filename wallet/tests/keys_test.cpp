/*
 * Checks the path from a key pair to what others see of it: hexadecimal text, the address derived
 * from the raw public key, and Base64 signatures over a message. Keys made by new_key are reduced
 * by raw_public to 32 raw bytes, which the address and verification checks take in place of the
 * key object. Fixed inputs pin exact results, while freshly drawn keys test properties that must
 * hold for whichever key comes up. Keys unfit for signing must end in an error that names the step
 * that failed.
 */
#include "wallet/keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wallet/tests/test_support.h"

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The algorithm is chosen by name, so one helper makes both Ed25519 signing keys and the X25519
// key that can't sign. The returned pointer owns the key and frees it with EVP_PKEY_free.
KeyPtr new_key(const char* algorithm) {
  return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm), EVP_PKEY_free);
}

std::array<unsigned char, 32> raw_public(EVP_PKEY* key) {
  std::array<unsigned char, 32> raw{};
  // OpenSSL reads this as the room in the buffer and overwrites it with the number of bytes
  // stored, hence the check after the call.
  std::size_t length = raw.size();
  EXPECT_EQ(EVP_PKEY_get_raw_public_key(key, raw.data(), &length), 1);
  EXPECT_EQ(length, 32u);
  return raw;
}

// The byte 0x0f must give "0f": a dropped leading zero would shift the digits after it.
TEST(ToHex, LowerCaseHighNibbleFirst) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(to_hex(bytes, sizeof bytes), "000fa0ff5c");
  EXPECT_EQ(to_hex(bytes, 0), "");
}

TEST(DeriveAddress, AllZeroPublicKey) {
  const unsigned char zero[32] = {};
  EXPECT_EQ(derive_address(zero), "KRD66687aadf862bd776c8fc18b8e9f8e2008971485");
}

// A random key has no address known beforehand, so this tests the form of the result and that two
// keys give two addresses.
TEST(DeriveAddress, RealKeyGivesValidAddressThatDependsOnTheKey) {
  auto a = new_key("ED25519"), b = new_key("ED25519");
  const std::string address_a = derive_address(raw_public(a.get()).data());
  EXPECT_TRUE(is_valid_address(address_a));
  EXPECT_NE(address_a, derive_address(raw_public(b.get()).data()));
}

// A valid address is exactly 43 characters: KRD in capitals and 40 lower-case hexadecimal digits.
// The row ending in a zero byte has the right length too, so a check that stopped at the zero as C
// strings do would judge a different text.
TEST(IsValidAddress, Table) {
  const std::string forty_zeros(40, '0');
  const std::string good = "KRD66687aadf862bd776c8fc18b8e9f8e2008971485";
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"KRD" + forty_zeros, true},
      {good, true},
      {"KRD" + std::string(40, 'f'), true},
      {good.substr(0, 42), false},      // 42 characters
      {good + "0", false},              // 44 characters
      {"krd" + good.substr(3), false},  // prefix in lower case
      {"KRd" + good.substr(3), false},
      {"KRD66687AADF862bd776c8fc18b8e9f8e2008971485", false},  // upper-case hex
      {"KRD66687aadf862bd776c8fc18b8e9f8e200897148A", false},  // one upper-case letter, last
      {"KRD66687aadf862bd776c8fc18b8e9f8e200897148g", false},  // not hexadecimal
      {"KRD" + std::string(39, '0') + " ", false},
      {"KRD" + std::string(39, '0') + std::string(1, '\0'), false},
      {"XYZ" + forty_zeros, false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_address(c.text), c.valid) << '"' << c.text << '"';
}

TEST(SignMessage, MatchesRfc8032TestVector1) {
  // RFC 8032, section 7.1, TEST 1: the empty message.
  const unsigned char secret[32] = {0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60,
                                    0xba, 0x84, 0x4a, 0xf4, 0x92, 0xec, 0x2c, 0xc4,
                                    0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32, 0x69, 0x19,
                                    0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
  KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, 32), EVP_PKEY_free);
  ASSERT_TRUE(key);
  const auto raw = raw_public(key.get());
  // Checking the public key first tells a badly loaded secret apart from a fault in signing.
  EXPECT_EQ(to_hex(raw.data(), raw.size()),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // e5564300c360ac72...8e7a100b in Base64.
  EXPECT_EQ(
      sign_message_b64(key.get(), ""),
      "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==");
}

TEST(SignMessage, VerifiesFromRawPublicKeyAndIsDeterministicSingleLine) {
  auto key = new_key("ED25519");
  const auto pub = raw_public(key.get());
  std::string long_message;
  for (int i = 0; i < 5000; ++i) long_message += "line " + std::to_string(i) + "\n";
  // The explicit length 13 keeps the zero byte and the four letters after it; without it the
  // string would end after "embedded". The long message has 48890 bytes.
  const std::string messages[] = {
      "",
      "0000000000000000000000000000000000000000000000000000000000000000",
      std::string("embedded\0zero", 13),
      long_message,
  };
  for (const std::string& message : messages) {
    const std::string signature = sign_message_b64(key.get(), message);
    // An Ed25519 signature is 64 bytes, which Base64 turns into 22 groups of 4 characters. The
    // last group holds a single byte, hence the "==" at the end.
    EXPECT_EQ(signature.size(), 88u);
    EXPECT_EQ(signature.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(signature.substr(86), "==");
    EXPECT_TRUE(signature_verifies(pub.data(), message, signature))
        << message.size() << "-byte message";
    // Ed25519 uses no fresh random number per signature, so signing the same bytes again gives the
    // same text.
    EXPECT_EQ(sign_message_b64(key.get(), message), signature);
    // Exactly the message's bytes are signed: nothing added, nothing dropped.
    EXPECT_FALSE(signature_verifies(pub.data(), message + "\n", signature));
  }
}

TEST(SignMessage, OneKeyFromManyThreads) {
  auto key = new_key("ED25519");
  const auto pub = raw_public(key.get());
  // The vector gets its full size before the threads start, so no slot moves while they write, and
  // each thread writes to its own slot. The key is the one thing they use together.
  std::vector<std::string> signatures(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < signatures.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) signatures[t] = sign_message_b64(key.get(), std::to_string(t));
    });
  // The signatures may be read once the threads have ended.
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < signatures.size(); ++t)
    EXPECT_TRUE(signature_verifies(pub.data(), std::to_string(t), signatures[t]));
}

// The failing step depends on the key: X25519 serves key exchange and a null key is nothing at
// all, so both fail at the start, while a public Ed25519 key is accepted there and fails when the
// secret half is needed.
TEST(SignMessage, KeysThatCannotSign) {
  auto exchange_key = new_key("X25519");
  EXPECT_EQ(thrown_by([&] { sign_message_b64(exchange_key.get(), "m"); }),
            "EVP_DigestSignInit failed");
  EXPECT_EQ(thrown_by([&] { sign_message_b64(nullptr, "m"); }), "EVP_DigestSignInit failed");

  auto signing_key = new_key("ED25519");
  const auto pub = raw_public(signing_key.get());
  KeyPtr public_only(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub.data(), pub.size()),
                     EVP_PKEY_free);
  EXPECT_EQ(thrown_by([&] { sign_message_b64(public_only.get(), "m"); }), "EVP_DigestSign failed");
}

}  // namespace
