// What a node checks cryptographically: SHA-256 names and Ed25519 signatures made by wallets.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

std::array<uint8_t, 32> sha256(const std::string& bytes);
std::string sha256_hex(const std::string& bytes);  // 64 lower-case hexadecimal digits

// 32 raw bytes from 64 hexadecimal digits (lower case only, as wallets write them); nothing
// otherwise.
std::optional<std::array<uint8_t, 32>> parse_public_key_hex(const std::string& text);

// True for a public key anyone can sign for, which no wallet makes: a point of small order (the
// eight of them, in any encoding) or an encoding that is not canonical (y not below 2^255 - 19).
// A signature with R the neutral point and S = 0 verifies for the neutral key whatever the message.
bool is_weak_public_key(const std::array<uint8_t, 32>& public_key);

// True when signature_b64 is the standard Base64 form of a 64-byte Ed25519 signature of exactly the
// bytes of message under the raw public key, the key is not weak and S is canonical (below the
// group order). Any malformed input is simply false.
bool verify_signature_b64(const std::array<uint8_t, 32>& public_key, const std::string& message,
                          const std::string& signature_b64);
