#pragma once
// Recovery phrases: a wallet's key as 24 words that a person writes on paper and types back in.
//
// The key's 32-byte seed (wallet/key_seed.h), followed by the first 8 bits of its SHA-256, is cut
// into 24 groups of 11 bits, most significant bit first; each group is the number of a word of
// recovery_words() (wallet/recovery_words.h). No passphrase and no derivation: the words are the
// key, and other tools that read standard 24-word phrases read ours to the same 32 bytes.
// Callers wipe phrases and seeds (OPENSSL_cleanse) once they are done with them.

#include <cstddef>
#include <string>
#include <string_view>

#include "wallet/key_seed.h"

inline constexpr std::size_t kRecoveryPhraseWords = 24;

// The 24 words of `seed` in lower case, separated by single spaces.
std::string recovery_phrase_of(const KeySeed& seed);

// The seed that `phrase` stands for. Forgiving in form: upper or lower case, any blanks and line
// breaks before, between and after the words, and a word given by its first four letters or any
// longer beginning of it. Strict in content: throws std::invalid_argument with
//   "word <n> is not in the list" for the first word (counted from 1) that names no word,
//   "a recovery phrase has 24 words; <n> were given" (<n> "1 was" for one, "none were" for none),
//   "the recovery phrase doesn't check out: a word is wrong or out of order" when its last 8 bits
//   are not those of the seed's SHA-256.
// No message repeats a word of the phrase.
KeySeed seed_of_recovery_phrase(std::string_view phrase);

// The number (0 to 2047) of the list word that one typed word names, forgiving in form as above
// (without blanks), or -1 when it names none.
int recovery_word_number(std::string_view typed);
