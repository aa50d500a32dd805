// A wallet brought back from its recovery phrase or its revealed key by kordan-cli, run as a user
// runs it: separate processes, secrets in owner-only files or typed on a pseudo-terminal.
#if defined(__GNUC__) && !defined(__clang__)
// The std::regex false positive of GCC 12 at -O1 that cli_process.cpp describes.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cli/tests/cli_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "wallet/key_seed.h"
#include "wallet/keys.h"
#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"

namespace {

using nlohmann::json;

const std::string kFirstPassword = "first password";
const std::string kSecondPassword = "second password";

// kordan-cli without a terminal, its password and folder given by no variable of the test's own.
ProgramResult cli(const std::vector<std::string>& words, const std::string& home) {
  // The empty values make ExecPlan leave these variables out of the child's environment, so a
  // password set in the shell that runs the tests cannot stand in for the one a test supplies.
  return run_to_end(words, {{"HOME", home},
                            {"KORDAN_WALLET_PASSWORD", ""},
                            {"KORDAN_NEW_WALLET_PASSWORD", ""},
                            {"KORDAN_EXTRA_CA_FILE", ""}});
}

// A file only its owner may read, as secret files must be.
std::string owner_only_file(const ScratchDir& dir, const std::string& name,
                            const std::string& content) {
  write_file(dir / name, content);
  // A failed chmod is recorded as a test failure, but the path is still returned and the test goes
  // on.
  EXPECT_EQ(::chmod((dir / name).c_str(), 0600), 0);
  return dir / name;
}

// Splits at spaces and newlines, skipping runs of them, so no empty word results. For "ab cd\n" it
// takes 0 to 2, then 3 to 5, and then finds nothing more. If the text ends in a word, `end` is
// npos: substr takes the rest and the next search stops the loop.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \n", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(" \n", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

json wallet_file(const std::string& path) { return json::parse(read_file(path)); }

// A wallet made by kordan-cli in its own folder, and its phrase as `wallet phrase` printed it.
struct PhrasedWallet {
  // Members are initialised in the order they are declared, and `dir` and `password_file` are
  // built from `home`, so it must stay first.
  ScratchDir home;
  std::string dir = home / "first";
  std::string password_file = owner_only_file(home, "first-password", kFirstPassword + "\n");
  std::string address;
  std::string phrase_out, phrase_err;

  // Uses EXPECT because gtest's ASSERT macros return from the function and do not compile in a
  // constructor. A test therefore goes on after a failed setup unless it checks the phrase itself.
  PhrasedWallet() {
    const ProgramResult created = cli(
        {"wallet", "create", "alice", "--dir", dir, "--password-file", password_file}, home.path);
    EXPECT_EQ(created.exit_code, 0) << created.err;
    address = wallet_file(dir + "/wallet_alice.json")["address"];
    const ProgramResult shown = cli(
        {"wallet", "phrase", "alice", "--dir", dir, "--password-file", password_file}, home.path);
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    phrase_out = shown.out;
    phrase_err = shown.err;
  }
};

}  // namespace

TEST(CliRestoreTest, APhraseRestoresTheSameKeyUnderANewPasswordElsewhere) {
  PhrasedWallet first;
  // One line of 24 lower-case words, and a warning beside it that does not repeat them.
  ASSERT_EQ(first.phrase_out.back(), '\n');
  // The first newline being the last character proves there is exactly one line.
  EXPECT_EQ(first.phrase_out.find('\n'), first.phrase_out.size() - 1);
  const std::vector<std::string> words = words_of(first.phrase_out);
  ASSERT_EQ(words.size(), 24u);
  EXPECT_TRUE(contains(first.phrase_err, "anyone who sees these 24 words owns the coins"))
      << first.phrase_err;
  // Looks for three words in a row, since a single one could also be an ordinary word of the
  // warning.
  EXPECT_FALSE(contains(first.phrase_err, words[0] + " " + words[1] + " " + words[2]));

  // Written by hand: one word a line, in capitals.
  std::string handwritten;
  // Each word is copied, so `words` keeps its lower-case form. The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  for (std::string word : words) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    handwritten += word + "\n";
  }
  ScratchDir other;
  const std::string dir = other / "second";
  const ProgramResult restored =
      cli({"wallet", "restore", "bob", "--dir", dir, "--phrase-file",
           owner_only_file(other, "phrase", handwritten), "--password-file",
           owner_only_file(other, "second-password", kSecondPassword + "\n")},
          other.path);
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  // Comparing the whole output, not a part of it, also shows that nothing else, such as the
  // phrase, is printed.
  EXPECT_EQ(restored.out, "restored wallet 'bob' at " + dir +
                              "/wallet_bob.json\naddress: " + first.address + "\n");
  const json file = wallet_file(dir + "/wallet_bob.json");
  EXPECT_EQ(file["address"], first.address);
  EXPECT_EQ(file["name"], "bob");
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/wallet_bob.json").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions: read and write for the
  // owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // OpenSSL itself opens the restored key block with the new password, to the same public key;
  // the old password opens nothing.
  write_file(other / "key.pem", file["encrypted_private_key_pem"].get<std::string>());
  // Both openssl runs below share this part and differ only in the password file and the output
  // file.
  const std::string in = "pkey -in " + shell_quoted(other / "key.pem") + " -pubout -outform DER";
  ASSERT_EQ(run_openssl(in + " -passin file:" + shell_quoted(other / "second-password") + " -out " +
                        shell_quoted(other / "pub.der")),
            0);
  const std::string der = read_file(other / "pub.der");
  // The 44 bytes are 12 of header, which the next check skips, and the 32 of the key itself,
  // compared as 64 hexadecimal digits.
  ASSERT_EQ(der.size(), 44u);
  EXPECT_EQ(to_hex(reinterpret_cast<const unsigned char*>(der.data()) + 12, 32),
            file["public_key_hex"]);
  EXPECT_EQ(address_of_public_key_hex(file["public_key_hex"].get<std::string>()), first.address);
  EXPECT_NE(run_openssl(in + " -passin file:" + shell_quoted(first.password_file) + " -out " +
                        shell_quoted(other / "wrong.der")),
            0);
}

TEST(CliRestoreTest, PhraseAndPasswordsTypedOnTheTerminalAreNotShown) {
  PhrasedWallet first;
  // Drops the final newline, because the loop below adds one to each line; a second would arrive
  // as an empty answer to the next prompt.
  const std::string phrase = first.phrase_out.substr(0, first.phrase_out.size() - 1);
  ScratchDir other;
  const std::string dir = other / "typed";
  CliProcess process({"wallet", "restore", "carol", "--dir", dir},
                     {{"HOME", other.path}, {"KORDAN_WALLET_PASSWORD", ""}},
                     /*with_terminal=*/true);
  // The prompts are used as regular expressions, so one containing a character such as ? or (
  // would need escaping. wait_for searches all output so far, so each prompt must also differ from
  // the earlier ones.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"The 24 words of the recovery phrase", phrase},
      {"Password for the new wallet 'carol': ", kSecondPassword},
      {"Type the same password again: ", kSecondPassword}};
  for (const auto& [prompt, line] : steps) {
    // Waiting for the prompt matters: a terminal echoes what is typed until the program turns that
    // off, so typing too early could put the secret into the output.
    ASSERT_TRUE(process.wait_for(std::regex(prompt), std::chrono::seconds(20))) << process.out();
    process.type(line + "\n");
  }
  EXPECT_EQ(process.wait_exit(), 0) << process.out();
  const std::vector<std::string> words = words_of(phrase);
  // On a terminal, out() holds standard output, standard error and any echo together, so these
  // checks cover all the user would see.
  EXPECT_FALSE(contains(process.out(), words[0] + " " + words[1])) << process.out();
  EXPECT_FALSE(contains(process.out(), kSecondPassword)) << process.out();
  EXPECT_TRUE(contains(process.out(), "address: " + first.address)) << process.out();
  // Opening the wallet with the typed password shows that the line typed is the password that was
  // used.
  EXPECT_EQ(load_wallet(dir, "carol", kSecondPassword).address, first.address);
}

TEST(CliRestoreTest, ARevealedKeyImportsToTheSameWallet) {
  PhrasedWallet first;
  // The text the dashboard's "Reveal private key" shows.
  KeySeed seed = key_seed_of(load_wallet(first.dir, "alice", kFirstPassword).key.get());
  ScratchDir other;
  const std::string dir = other / "imported";
  const ProgramResult imported =
      cli({"wallet", "import", "dave", "--dir", dir, "--key-file",
           owner_only_file(other, "key", key_seed_hex(seed) + "\n"), "--password-file",
           owner_only_file(other, "password", kSecondPassword + "\n")},
          other.path);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_TRUE(contains(imported.out, "address: " + first.address)) << imported.out;
  EXPECT_EQ(load_wallet(dir, "dave", kSecondPassword).address, first.address);
}

// Each case runs against the folder that already holds alice's wallet and must fail with its own
// message, leaving the folder as it was.
TEST(CliRestoreTest, RefusalsExitWithTwoAndWriteNothing) {
  PhrasedWallet first;
  const std::vector<std::string> words = words_of(first.phrase_out);
  ASSERT_EQ(words.size(), 24u);
  const auto joined = [](const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& word : list) text += word + " ";
    return text;
  };
  std::vector<std::string> unknown = words, short_by_one = words, swapped = words;
  // Index 6 is the seventh word, which is why the expected message says word 7.
  unknown[6] = "qqqq";
  short_by_one.pop_back();
  // Two different words change places; if the phrase has none, the test would say so.
  std::size_t other_word = 1;
  while (other_word < words.size() && words[other_word] == words[0]) ++other_word;
  ASSERT_LT(other_word, words.size());
  // The swapped phrase still has 24 words, all from the list, so neither the count nor the unknown
  // word refusal applies. Swapping two equal words would leave the phrase valid, hence the search
  // above.
  std::swap(swapped[0], swapped[other_word]);
  // The temporary wallet lives until the end of this statement, so the raw key pointer stays valid
  // while the seed is read from it.
  const std::string key_hex =
      key_seed_hex(key_seed_of(load_wallet(first.dir, "alice", kFirstPassword).key.get()));
  const std::string password_file = first.password_file;
  const std::string alice_file = read_file(first.dir + "/wallet_alice.json");

  struct Case {
    const char* what;
    std::string action;  // "restore" or "import"
    std::string name;
    std::string secret;  // phrase or key text
    std::string message;
  };
  // Restoring alice's phrase as 'alice' breaks two rules at once, the name and the key being
  // taken; the expected message shows that the name is reported first. Under 'bob' only the key
  // clashes. The bad key is the real one without its first digit, 63 in place of 64.
  const std::vector<Case> cases = {
      {"unknown word", "restore", "bob", joined(unknown), "word 7 is not in the list"},
      {"checksum", "restore", "bob", joined(swapped), "a word is wrong or out of order"},
      {"count", "restore", "bob", joined(short_by_one),
       "a recovery phrase has 24 words; 23 were given"},
      {"taken name", "restore", "alice", first.phrase_out,
       "A wallet named 'alice' already exists at " + first.dir + "/wallet_alice.json"},
      {"key already here", "restore", "bob", first.phrase_out,
       "This key's address " + first.address + " already has a wallet in this folder: 'alice'"},
      {"bad key", "import", "bob", key_hex.substr(1),
       "a private key is 64 hexadecimal digits (0-9, a-f)"},
      {"key already here", "import", "bob", key_hex,
       "This key's address " + first.address + " already has a wallet in this folder: 'alice'"},
      {"taken name", "import", "alice", key_hex, "A wallet named 'alice' already exists"},
  };
  // Taken before the loop and compared after every case. The secret files go to a separate folder
  // so that they do not show up in this listing.
  const std::vector<std::string> before = entries_of(first.dir);
  ScratchDir secrets;
  for (const Case& c : cases) {
    // Names the case in any failure below; `what` alone repeats between restore and import.
    SCOPED_TRACE(c.action + " " + c.what);
    const std::string secret_file = owner_only_file(secrets, "secret", c.secret);
    const ProgramResult refused = cli({"wallet", c.action, c.name, "--dir", first.dir,
                                       c.action == "restore" ? "--phrase-file" : "--key-file",
                                       secret_file, "--password-file", password_file},
                                      first.home.path);
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_TRUE(contains(refused.err, c.message)) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(entries_of(first.dir), before);
    // The listing would not reveal a rewritten file, so the contents of alice's wallet are
    // compared too.
    EXPECT_EQ(read_file(first.dir + "/wallet_alice.json"), alice_file);
  }
}
