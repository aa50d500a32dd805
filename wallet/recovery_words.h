#pragma once
// The English list of 2,048 words that recovery phrases are written in: the standard list that
// other wallet tools read phrases with. Sorted, lower-case ASCII, 3 to 8 letters, and no two
// words share their first four letters.

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t kRecoveryWordCount = 2048;

// The list as kept in wallet/recovery_words.txt: one word a line, each ending in a line feed.
extern const std::string_view kRecoveryWordsText;

// The words in list order; word i stands for the 11-bit number i.
const std::array<std::string_view, kRecoveryWordCount>& recovery_words();
