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

// True when signature_b64 is the standard Base64 form of a 64-byte Ed25519 signature of exactly the
// bytes of message under the raw public key. Any malformed input is simply false.
bool verify_signature_b64(const std::array<uint8_t, 32>& public_key, const std::string& message,
                          const std::string& signature_b64);
