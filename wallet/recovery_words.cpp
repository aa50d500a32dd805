#include "wallet/recovery_words.h"

const std::array<std::string_view, kRecoveryWordCount>& recovery_words() {
  // The build checked the text: exactly kRecoveryWordCount lines of letters.
  static const auto words = [] {
    std::array<std::string_view, kRecoveryWordCount> list{};
    std::string_view rest = kRecoveryWordsText;
    for (std::string_view& word : list) {
      const std::size_t end = rest.find('\n');
      word = rest.substr(0, end);
      rest.remove_prefix(end + 1);
    }
    return list;
  }();
  return words;
}
