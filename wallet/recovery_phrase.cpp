#include "wallet/recovery_phrase.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "wallet/recovery_words.h"

namespace {

constexpr std::size_t kBitsPerWord = 11;
// The seed and one byte of its checksum: 264 bits, 24 words of 11.
constexpr std::size_t kPhraseBytes = sizeof(KeySeed) + 1;
// No word of the list is longer; a longer text names none.
constexpr std::size_t kLongestWord = 8;
// A word may be given by this many of its first letters; no two words share them.
constexpr std::size_t kUniquePrefix = 4;

static_assert(kRecoveryPhraseWords * kBitsPerWord == kPhraseBytes * 8);

using PhraseBytes = std::array<unsigned char, kPhraseBytes>;
using WordNumbers = std::array<std::uint16_t, kRecoveryPhraseWords>;

unsigned char checksum_byte(const unsigned char* seed) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(seed, sizeof(KeySeed), digest);
  const unsigned char first = digest[0];
  OPENSSL_cleanse(digest, sizeof digest);
  return first;
}

// The number of the word that `typed` (already in lower case) names, or -1: the word itself, or
// a beginning of it of at least kUniquePrefix letters.
int word_number(std::string_view typed) {
  const auto& words = recovery_words();
  const auto found = std::lower_bound(words.begin(), words.end(), typed);
  if (found == words.end()) return -1;
  if (*found == typed || (typed.size() >= kUniquePrefix && found->starts_with(typed)))
    return static_cast<int>(found - words.begin());
  return -1;
}

}  // namespace

int recovery_word_number(std::string_view token) {
  if (token.size() > kLongestWord) return -1;
  char lowered[kLongestWord];
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const int number = word_number(std::string_view(lowered, token.size()));
  OPENSSL_cleanse(lowered, sizeof lowered);
  return number;
}

namespace {

// Wipes the phrase's numbers and bytes however the parse ends.
struct Scratch {
  WordNumbers numbers{};
  PhraseBytes bytes{};
  ~Scratch() {
    OPENSSL_cleanse(numbers.data(), sizeof numbers);
    OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

std::string count_text(std::size_t count) {
  if (count == 0) return "none were";
  if (count == 1) return "1 was";
  return std::to_string(count) + " were";
}

}  // namespace

std::string recovery_phrase_of(const KeySeed& seed) {
  Scratch scratch;
  std::copy(seed.begin(), seed.end(), scratch.bytes.begin());
  scratch.bytes.back() = checksum_byte(seed.data());
  std::string phrase;
  // Room for the longest phrase up front: a growing text would leave copies behind.
  phrase.reserve(kRecoveryPhraseWords * (kLongestWord + 1));
  const auto& words = recovery_words();
  for (std::size_t w = 0; w < kRecoveryPhraseWords; ++w) {
    unsigned number = 0;
    for (std::size_t b = w * kBitsPerWord; b < (w + 1) * kBitsPerWord; ++b)
      number = (number << 1) | ((scratch.bytes[b / 8] >> (7 - b % 8)) & 1u);
    if (w > 0) phrase += ' ';
    phrase += words[number];
    number = 0;
  }
  return phrase;
}

KeySeed seed_of_recovery_phrase(std::string_view phrase) {
  Scratch scratch;
  std::size_t count = 0;
  std::size_t first_unknown = 0;  // counted from 1; 0 while every word was found
  std::size_t at = 0;
  while (true) {
    while (at < phrase.size() && is_blank_or_line_break(phrase[at])) ++at;
    if (at == phrase.size()) break;
    std::size_t end = at;
    while (end < phrase.size() && !is_blank_or_line_break(phrase[end])) ++end;
    const int number = recovery_word_number(phrase.substr(at, end - at));
    ++count;
    if (number < 0 && first_unknown == 0) first_unknown = count;
    if (number >= 0 && count <= kRecoveryPhraseWords)
      scratch.numbers[count - 1] = static_cast<std::uint16_t>(number);
    at = end;
  }
  if (first_unknown != 0)
    throw std::invalid_argument("word " + std::to_string(first_unknown) + " is not in the list");
  if (count != kRecoveryPhraseWords)
    throw std::invalid_argument("a recovery phrase has " + std::to_string(kRecoveryPhraseWords) +
                                " words; " + count_text(count) + " given");

  for (std::size_t w = 0; w < kRecoveryPhraseWords; ++w)
    for (std::size_t bit = 0; bit < kBitsPerWord; ++bit)
      if ((scratch.numbers[w] >> (kBitsPerWord - 1 - bit)) & 1u) {
        const std::size_t b = w * kBitsPerWord + bit;
        scratch.bytes[b / 8] |= static_cast<unsigned char>(0x80u >> (b % 8));
      }
  KeySeed seed{};
  std::copy(scratch.bytes.begin(), scratch.bytes.begin() + seed.size(), seed.begin());
  if (checksum_byte(seed.data()) != scratch.bytes.back()) {
    OPENSSL_cleanse(seed.data(), seed.size());
    throw std::invalid_argument(
        "the recovery phrase doesn't check out: a word is wrong or out of order");
  }
  return seed;
}
