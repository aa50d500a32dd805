// Recovery phrases against an independent implementation of the same standard: Debian's
// python3-mnemonic computes the phrases at test time and supplies the word list.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "wallet/key_seed.h"
#include "wallet/keys.h"
#include "wallet/recovery_phrase.h"
#include "wallet/recovery_words.h"
#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"

namespace {

// Standard output of the shell command `command`; fails the test when it does not exit with 0.
std::string output_of(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A null pipe means the command could not be started. A program the shell can't find shows up
  // later instead, as a non-zero exit status.
  if (pipe == nullptr) throw std::runtime_error("couldn't run " + command);
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose waits for the command to end and returns its status, so it comes after the output has
  // been read to its end.
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return output;
}

// The program is quoted to reach Python as one argument. The arguments are passed unquoted, so
// that the shell splits them at blanks into separate sys.argv entries; text with shell characters
// must not be given here.
std::string python(const std::string& program, const std::string& arguments = "") {
  return output_of(std::string(KORDAN_SYSTEM_PYTHON) + " -c " + shell_quoted(program) + " " +
                   arguments);
}

// A line end closes a line and doesn't open another: "a\nb\n" gives "a" and "b" with no empty
// third line. A last line without a line end is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

KeySeed filled(unsigned char byte) {
  KeySeed seed;
  seed.fill(byte);
  return seed;
}

// Gives the bytes 3, 10, 17 and so on up to 31 * 7 + 3 = 220, which still fits in a byte. The seed
// is the same on each run, and its bytes all differ, so a mix-up in their order would show.
KeySeed counting_seed() {
  KeySeed seed;
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(i * 7 + 3);
  return seed;
}

// Turns a refusal into its message so that it can be compared as text. A phrase that is accepted
// gives "(taken)", which matches no expected message; an exception of another type passes through
// and fails the test.
std::string refusal_of(const std::string& phrase) {
  try {
    seed_of_recovery_phrase(phrase);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "(taken)";
}

}  // namespace

TEST(RecoveryWords, AreByteForByteTheStandardEnglishList) {
  // Python prints the path of its word list, and the file is then read here byte for byte.
  const std::string file = python(
      "import mnemonic, os, sys; "
      "sys.stdout.write(os.path.join(os.path.dirname(mnemonic.__file__), 'wordlist', "
      "'english.txt'))");
  const std::string standard = read_file(file);
  ASSERT_EQ(standard.size(), kRecoveryWordsText.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both lists in full.
  EXPECT_TRUE(standard == kRecoveryWordsText);
  EXPECT_EQ(read_file(KORDAN_RECOVERY_WORDS_FILE), standard);
  EXPECT_EQ(recovery_words().front(), "abandon");
  EXPECT_EQ(recovery_words().back(), "zoo");
}

TEST(RecoveryPhrase, MatchesAnIndependentImplementationBothWays) {
  // Two uniform seeds and a patterned one are the same on each run; five random ones are added to
  // them.
  std::vector<KeySeed> seeds = {filled(0x00), filled(0xff), counting_seed()};
  for (int i = 0; i < 5; ++i) {
    KeySeed random;
    ASSERT_EQ(RAND_bytes(random.data(), static_cast<int>(random.size())), 1);
    seeds.push_back(random);
  }
  std::string arguments;
  // The seeds go to a single Python run as separate arguments, and it prints one phrase per line
  // in the same order, so phrases[i] belongs to seeds[i].
  for (const KeySeed& seed : seeds) arguments += " " + key_seed_hex(seed);
  const std::vector<std::string> phrases =
      lines_of(python("import sys; from mnemonic import Mnemonic; m = Mnemonic('english'); "
                      "[print(m.to_mnemonic(bytes.fromhex(h))) for h in sys.argv[1:]]",
                      arguments));
  // The loop below indexes both lists with i, so a missing line must stop the test here.
  ASSERT_EQ(phrases.size(), seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    // Names the seed in hexadecimal when a check fails, without which a failure on a random seed
    // could not be repeated.
    SCOPED_TRACE(key_seed_hex(seeds[i]));
    EXPECT_EQ(recovery_phrase_of(seeds[i]), phrases[i]);
    EXPECT_EQ(seed_of_recovery_phrase(phrases[i]), seeds[i]);
  }
  std::string zero_phrase;
  for (int i = 0; i < 23; ++i) zero_phrase += "abandon ";
  EXPECT_EQ(phrases[0], zero_phrase + "art");
}

TEST(RecoveryPhrase, IsForgivingInForm) {
  const KeySeed seed = counting_seed();
  const std::string phrase = recovery_phrase_of(seed);
  std::vector<std::string> words;
  // The bound is inclusive, but at moves one past the space or the end, so after the last word it
  // is phrase.size() + 1 and the loop stops.
  for (std::size_t at = 0; at <= phrase.size();) {
    std::size_t end = phrase.find(' ', at);
    if (end == std::string::npos) end = phrase.size();
    words.push_back(phrase.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(words.size(), 24u);
  std::string upper = phrase, lines, prefixes, longer_prefixes;
  // toupper needs a value in the range of unsigned char, hence the inner cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Four letters are enough to tell the words of the list apart, and shorter words stay whole. The
  // longer form drops the last letter but keeps at least four: "abandon" becomes "abando", while a
  // word of four letters is unchanged. The separators mix line ends, tabs and spaces, with a new
  // line before each fourth word.
  for (std::size_t i = 0; i < words.size(); ++i) {
    lines += (i % 4 == 0 ? "\r\n  " : "\t ") + words[i];
    prefixes += words[i].substr(0, 4) + " ";
    longer_prefixes += words[i].substr(0, std::max<std::size_t>(4, words[i].size() - 1)) + " ";
  }
  for (const std::string& form : {upper, "\n\n " + lines + "  \n", prefixes, longer_prefixes}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(seed_of_recovery_phrase(form), seed);
  }
}

TEST(RecoveryPhrase, IsStrictInContent) {
  std::string abandons;
  for (int i = 0; i < 23; ++i) abandons += "abandon ";
  const std::string good = abandons + "art";
  // The counting seed's first two words differ, so swapping them changes the phrase.
  std::string counting = recovery_phrase_of(counting_seed());
  // Cuts out the first two words. The rest is taken from second_end on and so begins with its own
  // space.
  const std::size_t first_end = counting.find(' ');
  const std::size_t second_end = counting.find(' ', first_end + 1);
  const std::string first = counting.substr(0, first_end);
  const std::string second = counting.substr(first_end + 1, second_end - first_end - 1);
  // Equal words would make the swapped phrase the valid one again, and the case would test
  // nothing.
  ASSERT_NE(first, second);
  const std::string swapped = second + " " + first + counting.substr(second_end);

  struct Case {
    std::string phrase;
    std::string message;
  };
  // Each "abandon " is 8 characters, so substr(56) leaves 16 of the 23 and the misspelt word
  // stands seventh of 24. The phrase ending in "art zoo 12" has 26 words, yet the unknown word is
  // reported and not the count. The last two cases hold 24 listed words, so just the checksum can
  // refuse them. It has 8 bits and would let about one wrong phrase in 256 pass, so these phrases
  // are fixed and not random.
  const std::vector<Case> cases = {
      {"abandon abandon abandon abandon abandon abandon abandun " + abandons.substr(56) + "art",
       "word 7 is not in the list"},
      {"aba " + good.substr(8), "word 1 is not in the list"},  // three letters begin many words
      {abandons + "artx", "word 24 is not in the list"},
      {abandons + "abandonment", "word 24 is not in the list"},
      {abandons + "\xc3\xa1rt", "word 24 is not in the list"},
      {abandons + "art zoo 12", "word 26 is not in the list"},
      {abandons, "a recovery phrase has 24 words; 23 were given"},
      {good + " art", "a recovery phrase has 24 words; 25 were given"},
      {"art", "a recovery phrase has 24 words; 1 was given"},
      {" \n\t", "a recovery phrase has 24 words; none were given"},
      {abandons + "abandon",
       "the recovery phrase doesn't check out: a word is wrong or out of order"},
      {swapped, "the recovery phrase doesn't check out: a word is wrong or out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(refusal_of(c.phrase), c.message);
  }
}

TEST(KeySeedText, IsTheRevealedKeyInEitherCaseWithBlanksAround) {
  const KeySeed seed = counting_seed();
  const std::string hex = key_seed_hex(seed);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(key_seed_of_hex(hex), seed);
  EXPECT_EQ(key_seed_of_hex(" \n" + upper + "\r\n"), seed);

  // The refusals share this beginning and differ in the reason. A wrong length is reported with
  // its count; the two rows with a bad character keep 64 characters so that the length can't be
  // the cause. A blank is dropped at the ends but refused in the middle.
  const std::string form =
      "a private key is 64 hexadecimal digits (0-9, a-f), as \"Reveal private key\" shows it; ";
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {hex.substr(1), form + "this text has 63 characters"},
           {hex + "0", form + "this text has 65 characters"},
           {"", form + "this text has 0 characters"},
           {"g" + hex.substr(1),
            form + "this text has a character that is not a hexadecimal digit"},
           {hex.substr(0, 30) + " " + hex.substr(31),
            form + "this text has a character that is not a hexadecimal digit"},
       }) {
    try {
      key_seed_of_hex(text);
      // ADD_FAILURE records the failure and lets the remaining texts be tried.
      ADD_FAILURE() << "taken: " << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(KeySeed, RebuildsTheSameKeyAsTheWalletHeld) {
  ScratchDir dir;
  const Wallet created = create_wallet(dir.path, "seeded", "password 1234");
  KeySeed seed = key_seed_of(created.key.get());
  const Wallet rebuilt = wallet_of_seed(seed);
  // The address and the public key are what the wallet shows of its key; the signatures below test
  // the secret half. They can be compared as text because Ed25519 signs the same message the same
  // way each time.
  EXPECT_EQ(rebuilt.address, created.address);
  EXPECT_EQ(rebuilt.public_key_hex, created.public_key_hex);
  // What the phrase holds is exactly what the key signs with.
  EXPECT_EQ(sign_message_b64(rebuilt.key.get(), "same key"),
            sign_message_b64(created.key.get(), "same key"));
  EXPECT_EQ(seed_of_recovery_phrase(recovery_phrase_of(seed)), seed);
}

TEST(RestoreWallet, WritesANewWalletFileThatOpensWithTheNewPassword) {
  // Two folders are needed, since restoring a key into a folder that already has its wallet is
  // refused, as the next test shows.
  ScratchDir first, second;
  const Wallet created = create_wallet(first.path, "original", "first password");
  const KeySeed seed = key_seed_of(created.key.get());
  const Wallet restored = restore_wallet(second.path, "copy", "second password", seed);
  EXPECT_EQ(restored.address, created.address);
  EXPECT_EQ(load_wallet(second.path, "copy", "second password").address, created.address);
  // The password belongs to the file and not to the key: the restored copy opens with its new
  // password, and the one of the original wallet doesn't open it.
  EXPECT_EQ(thrown_by([&] { load_wallet(second.path, "copy", "first password"); }),
            "Incorrect password.");
  // The finished wallet is the folder's sole entry, so no temporary file was left.
  EXPECT_EQ(entries_of(second.path), std::vector<std::string>{"wallet_copy.json"});
}

TEST(RestoreWallet, RefusesATakenNameOrAKeyAlreadyInTheFolderAndWritesNothing) {
  ScratchDir dir;
  const Wallet kept = create_wallet(dir.path, "kept", "first password");
  const Wallet other = create_wallet(dir.path, "other", "other password");
  // The file's text and the folder's entries are noted before the attempts, to be compared after
  // them.
  const std::string kept_file = read_file(dir / "wallet_kept.json");
  const std::vector<std::string> before = entries_of(dir.path);

  // Gives the refusal's message, or "(restored)" if the wallet was written after all, so that a
  // wrong success shows as a mismatch.
  const auto refusal = [&](const std::string& name, const KeySeed& seed) {
    try {
      restore_wallet(dir.path, name, "new password", seed);
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("(restored)");
  };
  // Both reasons to refuse apply here, as the key of "other" is in the folder too. The message is
  // about the name, so the name is checked first.
  EXPECT_EQ(refusal("kept", key_seed_of(other.key.get())),
            "A wallet named 'kept' already exists at " + dir.path +
                "/wallet_kept.json. Choose another name.");
  // The name is free this time, so the key is what stops it. The message names the wallet that
  // holds the key.
  EXPECT_EQ(refusal("again", key_seed_of(kept.key.get())),
            "This key's address " + kept.address +
                " already has a wallet in this folder: 'kept'. Open that wallet instead.");
  EXPECT_EQ(read_file(dir / "wallet_kept.json"), kept_file);
  EXPECT_EQ(entries_of(dir.path), before);
}
