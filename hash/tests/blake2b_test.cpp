/*
 * Checks the BLAKE2b functions against fixed digests and two independent implementations, OpenSSL
 * for 512 bits and the b2sum program for 256. Digests are compared as hex strings so that a
 * mismatch is readable. The fixed-length variants are compared with the general function, which
 * the length sweep in turn ties to OpenSSL.
 */
#include "hash/blake2b.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hex.h"

namespace {

std::string ours_512(const std::vector<uint8_t>& in) {
  uint8_t out[64];
  blake2b(in.data(), static_cast<uint32_t>(in.size()), out);
  return hex_of(out, 64);
}

std::string openssl_512(const std::vector<uint8_t>& in) {
  uint8_t out[64];
  unsigned len = 0;
  EXPECT_EQ(1, EVP_Digest(in.data(), in.size(), out, &len, EVP_blake2b512(), nullptr));
  EXPECT_EQ(64u, len);
  return hex_of(out, 64);
}

TEST(Blake2b, Rfc7693Abc) {
  EXPECT_EQ(ours_512(bytes_of("abc")),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

// The range crosses the 128-byte block boundary twice, at 128 and 256, where a full last block
// must still be treated as the final one.
TEST(Blake2b, AgreesWithOpenSslForEveryLengthUpTo300) {
  for (size_t n = 0; n <= 300; ++n) {
    auto in = pattern(n);
    ASSERT_EQ(ours_512(in), openssl_512(in)) << "length " << n;
  }
}

TEST(Blake2b, StreamingInAnyPiecesEqualsOneShot) {
  auto in = pattern(300);
  // Sizes around one block exercise partial, exact and overfull buffering. With 129 the 300 bytes
  // arrive as 129, 129 and 42.
  for (uint32_t piece : {1u, 63u, 127u, 128u, 129u}) {
    blake2b_state s;
    blake2b_init(&s, 64);
    for (uint32_t off = 0; off < in.size(); off += piece) {
      uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(in.size()) - off);
      blake2b_update(&s, in.data() + off, n);
    }
    uint8_t out[64];
    blake2b_final(&s, out);
    EXPECT_EQ(hex_of(out, 64), openssl_512(in)) << "pieces of " << piece;
  }
}

TEST(Blake2b, FixedLengthVariantsEqualTheGeneralFunction) {
  auto in = pattern(76);
  uint8_t a[64], b[64];
  blake2b_76(in.data(), a);
  blake2b(in.data(), 76, b);
  EXPECT_EQ(hex_of(a, 64), hex_of(b, 64));

  blake2b(in.data(), 64, b);
  uint64_t words[8], next[8];
  for (int i = 0; i < 8; ++i) {
    words[i] = 0;
    // Builds each word little-endian, highest byte first: bytes 01 02 followed by six zeros become
    // 0x0201.
    for (int k = 7; k >= 0; --k) words[i] = words[i] << 8 | in[8 * i + k];
  }
  blake2b_chain_words(words, next);
  uint8_t next_bytes[64];
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 8; ++k) next_bytes[8 * i + k] = static_cast<uint8_t>(next[i] >> (8 * k));
  EXPECT_EQ(hex_of(next_bytes, 64), hex_of(b, 64));
}

TEST(Blake2b256, KnownDigests) {
  uint8_t out[32];
  blake2b_256(nullptr, 0, out);
  EXPECT_EQ(hex_of(out, 32), "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
  auto abc = bytes_of("abc");
  blake2b_256(abc.data(), 3, out);
  EXPECT_EQ(hex_of(out, 32), "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

// coreutils' b2sum is an independent implementation that, unlike OpenSSL 3.0, computes
// unkeyed BLAKE2b with a 256-bit digest.
TEST(Blake2b256, AgreesWithB2sumForEveryLengthUpTo300) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("kordan-b2-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Changing directory first lets the files be named by bare lengths, which b2sum prints back
  // beside each digest.
  std::string command = "cd '" + dir.string() + "' && b2sum -l 256";
  for (size_t n = 0; n <= 300; ++n) {
    auto in = pattern(n);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // b2sum reads it.
    std::ofstream(dir / std::to_string(n), std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(n));
    command += " " + std::to_string(n);
  }
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  while (size_t got = fread(buf, 1, sizeof buf, pipe)) output.append(buf, got);
  // The exit status is also nonzero when cd fails, because && passes that failure on.
  ASSERT_EQ(pclose(pipe), 0) << "b2sum failed";
  fs::remove_all(dir);

  std::istringstream lines(output);
  std::string digest, name;
  size_t checked = 0;
  while (lines >> digest >> name) {
    // The length comes from the printed name, so the check doesn't depend on the order of the
    // output lines.
    size_t n = std::stoul(name);
    auto in = pattern(n);
    uint8_t out[32];
    blake2b_256(in.data(), static_cast<uint32_t>(n), out);
    EXPECT_EQ(hex_of(out, 32), digest) << "length " << n;
    ++checked;
  }
  // Without this count, empty or truncated output would pass, as the loop would simply check fewer
  // lengths.
  EXPECT_EQ(checked, 301u);
}

}  // namespace
