#pragma once
// Password protection of a private key as an encrypted PKCS#8 PEM block ("ENCRYPTED PRIVATE KEY"):
// PBES2 with AES-256-CBC, keys derived by PBKDF2-HMAC-SHA256.

#include <openssl/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// PBKDF2 rounds for new wallet files. Unlocking costs this many HMAC-SHA256 rounds, a fraction of
// a second on a desktop CPU, while every guess at a stolen file costs the same.
inline constexpr int kKeyDerivationIterations = 600'000;
// Fresh random salt per file, in bytes.
inline constexpr int kKeyDerivationSaltBytes = 16;
// The PEM reader hands its password callback a buffer of this many bytes and never asks for more,
// so a longer password could encrypt a key that no one can ever decrypt again.
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// The encrypted PEM text of `key` (with its final line break). A fresh salt and IV every call.
// The password's exact bytes are used, without normalisation. Returns an empty text on failure.
std::string encrypt_private_key_pem(EVP_PKEY* key, std::string_view password);

// True when `pem` is exactly one "ENCRYPTED PRIVATE KEY" block: its BEGIN line, Base64 lines, its
// END line, with nothing but blanks and line ends around it. Anything else -- an unencrypted
// "PRIVATE KEY" block, which needs no password, or a second block before or after -- would let
// whoever can write the wallet folder swap in a key they know while the password still "works".
bool is_one_encrypted_key_block(std::string_view pem);

// The private key in `pem`, decrypted with `password`, or null when no key results (wrong
// password, damaged block, or a text that is_one_encrypted_key_block refuses). Any PBKDF2
// iteration count is accepted. The caller owns the result.
EVP_PKEY* decrypt_private_key_pem(std::string_view pem, std::string_view password);
