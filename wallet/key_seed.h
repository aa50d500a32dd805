#pragma once
// The 32 bytes an Ed25519 private key is made from (its "seed", RFC 8032), and the text a person
// sees of them: every form of a wallet's key that leaves the program -- the hexadecimal text the
// dashboard reveals, the recovery phrase (wallet/recovery_phrase.h) -- holds exactly these bytes.
// Callers wipe a seed with OPENSSL_cleanse once they are done with it.

#include <openssl/types.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

using KeySeed = std::array<unsigned char, 32>;

// The seed of an Ed25519 private key. Throws std::runtime_error "wallet key isn't a valid Ed25519
// key" for a key without one.
KeySeed key_seed_of(EVP_PKEY* key);

// The Ed25519 private key made from `seed`. Throws std::runtime_error "couldn't make an Ed25519
// key of the seed" when the library cannot.
std::shared_ptr<EVP_PKEY> key_of_seed(const KeySeed& seed);

// The seed as 64 lower-case hexadecimal digits, as "Reveal private key" shows it.
std::string key_seed_hex(const KeySeed& seed);

// Whether `c` may stand around typed key text and between the words of a phrase: a blank, a tab
// or a line break.
bool is_blank_or_line_break(char c);

// The seed written as key_seed_hex writes it. Blanks and line breaks around it and upper-case
// digits are taken; anything else throws std::invalid_argument "a private key is 64 hexadecimal
// digits (0-9, a-f), as \"Reveal private key\" shows it; this text has <n> characters" or
// "... this text has a character that is not a hexadecimal digit". The text is never quoted.
KeySeed key_seed_of_hex(std::string_view text);
