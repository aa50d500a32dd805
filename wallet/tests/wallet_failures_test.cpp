// Every way creating or unlocking a wallet can fail: the message, and that nothing is lost.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/tests/test_environment.h"
#include "wallet/keys.h"
#include "wallet/send_input.h"
#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"

namespace {

using nlohmann::json;

const std::string kFailuresPassword = "correct horse";

// One real wallet file, made once; tests copy and edit its members.
class StoredWallet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    wallet_ = new Wallet(create_wallet(dir_->path, "real", kFailuresPassword));
    file_ = new json(json::parse(read_file(*dir_ / "wallet_real.json")));
  }
  static void TearDownTestSuite() {
    delete file_;
    delete wallet_;
    delete dir_;
  }
  // Stores `content` as wallet "w" in this test's folder and unlocks it.
  Wallet load_text(const std::string& content, const std::string& password = kFailuresPassword) {
    write_file(work_ / "wallet_w.json", content);
    return load_wallet(work_.path, "w", password);
  }
  Wallet load_edited(const json& edited) { return load_text(edited.dump(2)); }

  ScratchDir work_;
  static inline ScratchDir* dir_ = nullptr;
  static inline Wallet* wallet_ = nullptr;
  static inline json* file_ = nullptr;
};

TEST_F(StoredWallet, WrongPasswordOrDamagedKeyBlockIsIncorrectPassword) {
  EXPECT_EQ(thrown_by([&] { load_wallet(dir_->path, "real", "correct horsE"); }),
            "Incorrect password.");
  EXPECT_EQ(thrown_by([&] { load_wallet(dir_->path, "real", ""); }), "Incorrect password.");

  // Damage inside a block that still looks like one: the decryption cannot tell it from a
  // wrong password.
  const std::string pem = (*file_)["encrypted_private_key_pem"];
  std::string other_letter = pem, shortened = pem;
  other_letter[60] = other_letter[60] == 'A' ? 'B' : 'A';
  shortened.erase(60, 8);
  for (const std::string& damaged : {other_letter, shortened}) {
    json edited = *file_;
    edited["encrypted_private_key_pem"] = damaged;
    EXPECT_EQ(thrown_by([&] { load_edited(edited); }), "Incorrect password.") << damaged;
  }
}

// The key text of `key` as an unencrypted PKCS#8 block ("BEGIN PRIVATE KEY"), which any reader
// takes without asking for a password.
std::string plain_pkcs8(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> sink(BIO_new(BIO_s_mem()), &BIO_free);
  EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(sink.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
            1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(sink.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Whoever can write the wallet folder must not be able to swap in a key they know while the
// owner's password still "works": only one encrypted block, and nothing else, is a key.
TEST_F(StoredWallet, AnythingButOneEncryptedKeyBlockIsCorruption) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> intruder(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  unsigned char raw[32];
  std::size_t raw_length = sizeof raw;
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(intruder.get(), raw, &raw_length), 1);
  const std::string intruder_address = derive_address(raw);
  const std::string plain = plain_pkcs8(intruder.get());
  const std::string real = (*file_)["encrypted_private_key_pem"];

  struct Case {
    const char* what;
    std::string pem;
    std::string address;
  };
  const std::string own = wallet_->address;
  const Case cases[] = {
      {"unencrypted key of another", plain, intruder_address},
      {"unencrypted key, then the real block", plain + real, intruder_address},
      {"the real block, then an unencrypted key", real + plain, own},
      {"the real block twice", real + real, own},
      {"a header line in the block",
       std::string(real).insert(real.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\n"), own},
      {"text before the block", "note\n" + real, own},
      {"truncated block", real.substr(0, real.size() / 2), own},
      {"not base64", std::string(real).replace(60, 1, "!"), own},
      {"empty", "", own},
  };
  for (const Case& c : cases) {
    json edited = *file_;
    edited["encrypted_private_key_pem"] = c.pem;
    edited["address"] = c.address;
    for (const std::string& password : {kFailuresPassword, std::string("anything at all")}) {
      EXPECT_EQ(thrown_by([&] { load_text(edited.dump(2), password); }),
                "Wallet key isn't a single password-protected key block -- corrupted file?")
          << c.what;
    }
  }
  // Blank lines and carriage returns around the block are still one block.
  json padded = *file_;
  padded["encrypted_private_key_pem"] = "\r\n" + real + "\r\n\n";
  EXPECT_EQ(load_edited(padded).address, own);
}

// What lies under a wallet's name may be anything; reading it must neither hang (a FIFO would
// wait for a writer, on the dashboard's UI thread) nor take gigabytes.
TEST(LoadWallet, OnlySmallRegularFilesAreRead) {
  ScratchDir dir;
  const Wallet real = create_wallet(dir.path, "real", kFailuresPassword);
  const std::string path = dir / "wallet_w.json";
  struct Case {
    const char* what;
    std::function<void()> put;
    std::string message;
  };
  std::unique_ptr<test_tls::FifoInTheWay> fifo;
  const Case cases[] = {
      {"FIFO", [&] { fifo = std::make_unique<test_tls::FifoInTheWay>(path); },
       path + " is not a regular file"},
      {"folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
       path + " is not a regular file"},
      {"link to a real wallet",
       [&] { ASSERT_EQ(::symlink((dir / "wallet_real.json").c_str(), path.c_str()), 0); },
       path + " is a symbolic link, not a regular file"},
      {"larger than a wallet", [&] { write_file(path, std::string(64 * 1024 + 1, ' ')); },
       path + " is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    c.put();
    EXPECT_EQ(thrown_by([&] { load_wallet(dir.path, "w", kFailuresPassword); }), c.message)
        << c.what;
    EXPECT_EQ(thrown_by([&] { resolve_recipient(dir.path, "w"); }), c.message) << c.what;
    fifo.reset();
    std::filesystem::remove(path);
  }
}

TEST_F(StoredWallet, AddressOfAnotherKeyIsCorruption) {
  json edited = *file_;
  edited["address"] = "KRD" + std::string(40, '0');
  EXPECT_EQ(thrown_by([&] { load_edited(edited); }),
            "Wallet address doesn't match the key -- corrupted file?");
}

TEST_F(StoredWallet, KeysThatAreNotEd25519AreRefused) {
  write_file(work_ / "password", kFailuresPassword);
  // X25519 keys have 32 raw public bytes too, yet cannot sign.
  for (const std::string algorithm : {"X25519", "EC -pkeyopt ec_paramgen_curve:P-256"}) {
    ASSERT_EQ(run_openssl("genpkey -algorithm " + algorithm +
                          " -aes-256-cbc -pass file:" + shell_quoted(work_ / "password") +
                          " -out " + shell_quoted(work_ / "key.pem")),
              0);
    json edited = *file_;
    edited["encrypted_private_key_pem"] = read_file(work_ / "key.pem");
    EXPECT_EQ(thrown_by([&] { load_edited(edited); }), "wallet key isn't a valid Ed25519 key")
        << algorithm;
  }
}

TEST_F(StoredWallet, MissingOrMistypedMembersRaiseTheJsonLibrarysErrors) {
  json without_address = *file_, without_pem = *file_;
  without_address.erase("address");
  without_pem.erase("encrypted_private_key_pem");
  try {
    load_edited(without_address);
    ADD_FAILURE() << "loaded without an address";
  } catch (const json::out_of_range& error) {
    EXPECT_NE(std::string(error.what()).find("'address'"), std::string::npos) << error.what();
  }
  try {
    load_edited(without_pem);
    ADD_FAILURE() << "loaded without a key";
  } catch (const json::out_of_range& error) {
    EXPECT_NE(std::string(error.what()).find("'encrypted_private_key_pem'"), std::string::npos);
  }

  struct Case {
    const char* member;
    json value;
    const char* type_name;
  };
  for (const Case& c : {Case{"address", 12345, "number"}, Case{"address", nullptr, "null"},
                        Case{"encrypted_private_key_pem", json::array(), "array"}}) {
    json edited = *file_;
    edited[c.member] = c.value;
    try {
      load_edited(edited);
      ADD_FAILURE() << c.member << " as " << c.type_name << " loaded";
    } catch (const json::type_error& error) {
      EXPECT_TRUE(std::string(error.what())
                      .ends_with(std::string("type must be string, but is ") + c.type_name))
          << error.what();
    }
  }
}

TEST_F(StoredWallet, MalformedJsonRaisesParseErrors) {
  const std::string text = file_->dump(2);
  for (const std::string& bad : {text.substr(0, text.size() - 1), std::string(""),
                                 "// note\n" + text, text + ",", std::string("{\"address\": }")}) {
    EXPECT_THROW(load_text(bad), json::parse_error) << bad;
  }
  EXPECT_THROW(load_text("[1, 2]"), json::type_error);
}

TEST(LoadWallet, MissingFileSaysHowToCreateOne) {
  ScratchDir dir;
  const std::string path = dir / "wallet_nobody.json";
  EXPECT_EQ(thrown_by([&] { load_wallet(dir.path, "nobody", kFailuresPassword); }),
            "Wallet 'nobody' not found at " + path +
                ". Create one with: python3 wallet.py create nobody");
}

TEST(CreateWallet, FolderWhoseParentIsMissing) {
  ScratchDir dir;
  const std::string folder = dir / "missing/wallets";
  EXPECT_EQ(thrown_by([&] { create_wallet(folder, "a", kFailuresPassword); }),
            "couldn't create wallet directory " + folder);
  EXPECT_TRUE(entries_of(dir.path).empty());
}

TEST(CreateWallet, AnExistingWalletIsNeverOverwritten) {
  ScratchDir dir;
  const Wallet first = create_wallet(dir.path, "mine", kFailuresPassword);
  const std::string path = dir / "wallet_mine.json";
  const std::string before = read_file(path);

  EXPECT_EQ(thrown_by([&] { create_wallet(dir.path, "mine", "another password"); }),
            "A wallet named 'mine' already exists at " + path + ". Choose another name.");
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(load_wallet(dir.path, "mine", kFailuresPassword).address, first.address);

  // A name held by a link to nowhere is taken as well; the link is not followed.
  ASSERT_EQ(symlink((dir / "target.json").c_str(), (dir / "wallet_link.json").c_str()), 0);
  EXPECT_EQ(thrown_by([&] { create_wallet(dir.path, "link", kFailuresPassword); }),
            "A wallet named 'link' already exists at " + (dir / "wallet_link.json") +
                ". Choose another name.");
  EXPECT_EQ(entries_of(dir.path),
            (std::vector<std::string>{"wallet_link.json", "wallet_mine.json"}));
}

TEST(CreateWallet, FolderThatIsAFileLeavesNothingBehind) {
  ScratchDir dir;
  const std::string not_a_folder = dir / "plain-file";
  write_file(not_a_folder, "data");
  EXPECT_EQ(thrown_by([&] { create_wallet(not_a_folder, "w", kFailuresPassword); }),
            "couldn't write wallet file " + not_a_folder + "/wallet_w.json: Not a directory");
  EXPECT_EQ(read_file(not_a_folder), "data");
  EXPECT_EQ(entries_of(dir.path), std::vector<std::string>{"plain-file"});
}

// A write that stops half-way (here the file-size limit, which binds root as well) must not
// leave a partial wallet or a temporary file. Runs in a child so the limit stays there.
TEST(CreateWallet, WriteThatFailsHalfWayLeavesNothingBehind) {
  ScratchDir dir;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
    const rlimit limit{200, 200};   // a wallet file is about 600 bytes
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = thrown_by([&] { create_wallet(dir.path, "w", kFailuresPassword); });
    (void)!write(pipe_fds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(message, "couldn't write wallet file " + (dir / "wallet_w.json") + ": File too large");
  EXPECT_TRUE(entries_of(dir.path).empty());
}

TEST(CreateWallet, PasswordTheReaderCouldNeverTakeBackIsRefused) {
  ScratchDir dir;
  EXPECT_EQ(thrown_by([&] { create_wallet(dir.path, "w", std::string(1025, 'k')); }),
            "Use a password of at most 1024 bytes.");
  EXPECT_TRUE(entries_of(dir.path).empty());
}

// "wallet_.." is a folder here, so without the name check "../outside" would reach
// <dir>/outside.json.
TEST(WalletNames, RefusedNamesNeverTouchAFile) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "wallet_..").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "outside").c_str(), 0700), 0);
  const Wallet real = create_wallet(dir / "outside", "victim", kFailuresPassword);
  ASSERT_EQ(rename((dir / "outside/wallet_victim.json").c_str(), (dir / "victim.json").c_str()), 0);

  struct Case {
    std::string name, message;
  };
  const Case cases[] = {
      {"../victim", "Wallet names can't contain '/' or '\\'."},
      {"../escaped", "Wallet names can't contain '/' or '\\'."},
      {"..", "A wallet can't be named '.' or '..'."},
      {"line\nbreak", "Wallet names can't contain control characters."},
      {std::string(65, 'n'), "Wallet names can be at most 64 bytes long."},
      {"\xfe", "Wallet names must be valid UTF-8 text."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thrown_by([&] { load_wallet(dir.path, c.name, kFailuresPassword); }), c.message);
    EXPECT_EQ(thrown_by([&] { create_wallet(dir.path, c.name, kFailuresPassword); }), c.message);
  }
  EXPECT_EQ(entries_of(dir.path),
            (std::vector<std::string>{"outside", "victim.json", "wallet_.."}));
  EXPECT_TRUE(entries_of(dir / "wallet_..").empty());
  EXPECT_TRUE(entries_of(dir / "outside").empty());
  EXPECT_FALSE(real.address.empty());
}

}  // namespace
