#pragma once
// Keys, addresses and signatures of a KRDN account.
//
// An account is one Ed25519 key pair. Its address is "KRD" followed by the first 40 lower-case
// hexadecimal digits of SHA-256 over the 32-byte raw public key (43 characters, no checksum).
// Every function here is stateless and safe to call from any thread at the same time.

#include <openssl/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// Lower-case hexadecimal text of `length` bytes, high nibble first ("0123456789abcdef").
std::string to_hex(const unsigned char* bytes, std::size_t length);

// Address of the 32 raw Ed25519 public-key bytes at `raw_public_key`.
std::string derive_address(const unsigned char* raw_public_key);

// The address of a public key given as 64 lower-case hexadecimal digits (as wallet files store
// it), or "" when `public_key_hex` is not exactly that.
std::string address_of_public_key_hex(std::string_view public_key_hex);

// True exactly when `text` is 43 bytes: "KRD" and 40 digits 0-9 or letters a-f (upper case is
// invalid). Purely syntactic: it cannot tell whether any key belongs to the address.
bool is_valid_address(std::string_view text);

// True when `text` is an address once its ASCII letters are lower case ("krd", "KRDABC..."): a
// text a person would take for an address, whether or not it is a valid one.
bool reads_as_address(std::string_view text);

// Pure Ed25519 (RFC 8032) signature over exactly the bytes of `message`, as standard Base64 on one
// line with padding: always 88 characters. The key is only read, so many threads may sign with
// one key at once.
// Throws std::runtime_error with one of these messages:
//   "EVP_MD_CTX_new failed";
//   "EVP_DigestSignInit failed", for example for a key that is not an Ed25519 key;
//   "EVP_DigestSign failed", for example for a key without its private half.
std::string sign_message_b64(EVP_PKEY* key, std::string_view message);
