// Wallet files as written and read, checked against OpenSSL's own readers.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "wallet/keys.h"
#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"

namespace {

using nlohmann::json;

const std::string kPassword = "p\xc3\xa4sswort with spaces";  // exact bytes, no normalisation

struct Pbes2Parameters {
  std::string scheme, key_derivation, prf, cipher;
  long iterations = 0;
  int salt_bytes = 0;
};

// Reads the encryption parameters of an "ENCRYPTED PRIVATE KEY" block with OpenSSL's ASN.1 code.
Pbes2Parameters pbes2_parameters_of(const std::string& pem) {
  Pbes2Parameters found;
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                               BIO_free);
  std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(
      PEM_read_bio_PKCS8(in.get(), nullptr, nullptr, nullptr), X509_SIG_free);
  if (!sig) return found;
  const X509_ALGOR* scheme = nullptr;
  X509_SIG_get0(sig.get(), &scheme, nullptr);
  const ASN1_OBJECT* scheme_oid = nullptr;
  const void* scheme_parameter = nullptr;
  X509_ALGOR_get0(&scheme_oid, nullptr, &scheme_parameter, scheme);
  found.scheme = OBJ_nid2sn(OBJ_obj2nid(scheme_oid));
  if (OBJ_obj2nid(scheme_oid) != NID_pbes2) return found;

  std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbe2(
      static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(
          ASN1_ITEM_rptr(PBE2PARAM), static_cast<const ASN1_TYPE*>(scheme->parameter))),
      PBE2PARAM_free);
  found.key_derivation = OBJ_nid2sn(OBJ_obj2nid(pbe2->keyfunc->algorithm));
  found.cipher = OBJ_nid2sn(OBJ_obj2nid(pbe2->encryption->algorithm));
  std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> kdf(
      static_cast<PBKDF2PARAM*>(
          ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)),
      PBKDF2PARAM_free);
  found.iterations = ASN1_INTEGER_get(kdf->iter);
  found.salt_bytes = kdf->salt->value.octet_string->length;
  found.prf = kdf->prf ? OBJ_nid2sn(OBJ_obj2nid(kdf->prf->algorithm)) : "hmacWithSHA1";
  return found;
}

std::string raw_private_hex(EVP_PKEY* key) {
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  EXPECT_EQ(EVP_PKEY_get_raw_private_key(key, raw, &length), 1);
  return to_hex(raw, length);
}

std::string with_newlines_as(const std::string& text, const std::string& replacement) {
  std::string replaced;
  for (char c : text) replaced += c == '\n' ? replacement : std::string(1, c);
  return replaced;
}

// One wallet created for the whole suite: every creation costs a full key derivation.
class CreatedWallet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    wallet_ = new Wallet(create_wallet(dir_->path, name_, kPassword));
  }
  static void TearDownTestSuite() {
    delete wallet_;
    delete dir_;
  }
  static std::string path() { return *dir_ / ("wallet_" + name_ + ".json"); }
  static json file() { return json::parse(read_file(path())); }

  static inline const std::string name_ = "caf\xc3\xa9 main";
  static inline ScratchDir* dir_ = nullptr;
  static inline Wallet* wallet_ = nullptr;
};

TEST_F(CreatedWallet, FileHoldsExactlyTheFourMembersInTheirLayout) {
  const Wallet& wallet = *wallet_;
  const json stored = file();
  ASSERT_TRUE(stored.is_object());
  ASSERT_EQ(stored.size(), 4u);
  for (const char* key : {"address", "encrypted_private_key_pem", "name", "public_key_hex"})
    ASSERT_TRUE(stored.contains(key) && stored[key].is_string()) << key;

  const std::string pem = stored["encrypted_private_key_pem"];
  EXPECT_TRUE(pem.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----\n"));
  EXPECT_TRUE(pem.ends_with("-----END ENCRYPTED PRIVATE KEY-----\n"));
  EXPECT_EQ(wallet.address.size(), 43u);
  EXPECT_TRUE(is_valid_address(wallet.address));
  EXPECT_EQ(wallet.public_key_hex.size(), 64u);
  EXPECT_EQ(wallet.public_key_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(derive_address(from_hex(wallet.public_key_hex).data()), wallet.address);

  // Keys ascending, two-space indentation, non-ASCII unescaped, no final newline.
  const std::string expected = "{\n  \"address\": \"" + wallet.address +
                               "\",\n  \"encrypted_private_key_pem\": \"" +
                               with_newlines_as(pem, "\\n") + "\",\n  \"name\": \"" + name_ +
                               "\",\n  \"public_key_hex\": \"" + wallet.public_key_hex + "\"\n}";
  EXPECT_EQ(read_file(path()), expected);

  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(entries_of(dir_->path), std::vector<std::string>{"wallet_" + name_ + ".json"});
}

TEST_F(CreatedWallet, KeyIsEncryptedWithPbes2Aes256AndStrongPbkdf2) {
  const Pbes2Parameters p = pbes2_parameters_of(file()["encrypted_private_key_pem"]);
  EXPECT_EQ(p.scheme, "PBES2");
  EXPECT_EQ(p.key_derivation, "PBKDF2");
  EXPECT_EQ(p.prf, "hmacWithSHA256");
  EXPECT_EQ(p.cipher, "AES-256-CBC");
  EXPECT_GE(p.iterations, 600000);
  EXPECT_GE(p.salt_bytes, 16);
}

TEST_F(CreatedWallet, OpensslCommandLineDecryptsTheKeyToTheSamePublicKey) {
  ScratchDir work;
  write_file(work / "key.pem", file()["encrypted_private_key_pem"]);
  write_file(work / "password", kPassword);
  write_file(work / "wrong", kPassword + "x");
  const std::string in = "pkey -in " + shell_quoted(work / "key.pem") + " -pubout -outform DER";

  ASSERT_EQ(run_openssl(in + " -passin file:" + shell_quoted(work / "password") + " -out " +
                        shell_quoted(work / "pub.der")),
            0);
  const std::string der = read_file(work / "pub.der");
  ASSERT_EQ(der.size(), 44u);  // SubjectPublicKeyInfo: 12 bytes of header, then the raw key
  EXPECT_EQ(to_hex(reinterpret_cast<const unsigned char*>(der.data()) + 12, 32),
            wallet_->public_key_hex);

  EXPECT_NE(run_openssl(in + " -passin file:" + shell_quoted(work / "wrong") + " -out " +
                        shell_quoted(work / "wrong.der")),
            0);
}

TEST_F(CreatedWallet, UnlocksToTheSameKey) {
  const Wallet loaded = load_wallet(dir_->path, name_, kPassword);
  EXPECT_EQ(loaded.address, wallet_->address);
  EXPECT_EQ(loaded.public_key_hex, wallet_->public_key_hex);
  EXPECT_EQ(raw_private_hex(loaded.key.get()), raw_private_hex(wallet_->key.get()));
}

TEST_F(CreatedWallet, ReorderedCrlfFileWithExtraWhitespaceLoads) {
  const json stored = file();
  auto quoted = [](const std::string& text) { return json(text).dump(); };
  const std::string text =
      "\r\n{\r\n\t\"public_key_hex\" :  " + quoted(stored["public_key_hex"]) + " ,\r\n" +
      "  \"name\":" + quoted(stored["name"]) + ",\r\n" + "\"encrypted_private_key_pem\":\r\n    " +
      quoted(stored["encrypted_private_key_pem"]) +
      ",\r\n   \"address\"   :   " + quoted(stored["address"]) + "\r\n}\r\n\r\n";
  ScratchDir other;
  write_file(other / "wallet_copy.json", text);
  EXPECT_EQ(load_wallet(other.path, "copy", kPassword).address, wallet_->address);

  // A key block whose own lines end in carriage return and line feed reads as well.
  json crlf_pem = stored;
  crlf_pem["encrypted_private_key_pem"] =
      with_newlines_as(stored["encrypted_private_key_pem"], "\r\n");
  write_file(other / "wallet_crlf.json", crlf_pem.dump(2));
  EXPECT_EQ(load_wallet(other.path, "crlf", kPassword).address, wallet_->address);
}

TEST_F(CreatedWallet, EditedNameAndPublicKeyAreNotReadBack) {
  json edited = file();
  edited["name"] = "someone else";
  edited["public_key_hex"] = std::string(64, '0');
  ScratchDir other;
  write_file(other / "wallet_edited.json", edited.dump(2));
  const Wallet loaded = load_wallet(other.path, "edited", kPassword);
  EXPECT_EQ(loaded.address, wallet_->address);
  EXPECT_EQ(loaded.public_key_hex, wallet_->public_key_hex);
}

TEST(CreateWallet, SamePasswordTwiceGivesDifferentBlocksThatEachUnlock) {
  ScratchDir dir;
  const Wallet first = create_wallet(dir.path, "one", "same password");
  const Wallet second = create_wallet(dir.path, "two", "same password");
  EXPECT_NE(first.address, second.address);
  const json one = json::parse(read_file(dir / "wallet_one.json"));
  const json two = json::parse(read_file(dir / "wallet_two.json"));
  EXPECT_NE(one["encrypted_private_key_pem"], two["encrypted_private_key_pem"]);
  EXPECT_EQ(load_wallet(dir.path, "one", "same password").address, first.address);
  EXPECT_EQ(load_wallet(dir.path, "two", "same password").address, second.address);
}

TEST(CreateWallet, MakesAMissingFolderForItsOwnerOnly) {
  ScratchDir parent;
  const std::string folder = parent / ".kordanchain";
  const Wallet wallet = create_wallet(folder, "first", "password1");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0077, 0u);
  EXPECT_EQ(load_wallet(folder, "first", "password1").address, wallet.address);
}

TEST(CreateWallet, LongestPasswordTheReaderCanTakeStillUnlocks) {
  ScratchDir dir;
  const std::string password(1024, 'k');
  const Wallet wallet = create_wallet(dir.path, "long", password);
  EXPECT_EQ(load_wallet(dir.path, "long", password).address, wallet.address);
}

TEST(LoadWallet, FileWrittenWithOpensslDefaultIterationCountLoads) {
  ScratchDir work;
  const json file = json::parse(openssl_wallet_file(work.path, "legacy", "legacy password"));
  EXPECT_EQ(pbes2_parameters_of(file["encrypted_private_key_pem"].get<std::string>()).iterations,
            PKCS5_DEFAULT_ITER);
  write_file(work / "wallet_legacy.json", file.dump(2));

  const Wallet wallet = load_wallet(work.path, "legacy", "legacy password");
  EXPECT_EQ(wallet.address, file["address"]);
  EXPECT_EQ(wallet.public_key_hex, file["public_key_hex"]);
}

TEST(WalletRecord, CopiesShareOneKey) {
  ScratchDir dir;
  Wallet copy;
  EXPECT_FALSE(copy.key);
  {
    const Wallet original = create_wallet(dir.path, "shared", "password1");
    copy = original;
    EXPECT_EQ(copy.key.get(), original.key.get());
    EXPECT_EQ(copy.key.use_count(), 2);
  }
  EXPECT_EQ(copy.key.use_count(), 1);
  EXPECT_EQ(sign_message_b64(copy.key.get(), "still usable").size(), 88u);
}

TEST(PasswordCallback, CopiesAtMostTheBufferWithoutTerminator) {
  const std::string_view password = "secret";
  struct Case {
    int size;
    int expected;
  };
  for (const Case c : {Case{16, 6}, Case{6, 6}, Case{4, 4}, Case{0, 0}}) {
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    std::string_view held = password;
    EXPECT_EQ(wallet_pem_password_cb(buffer, c.size, 0, &held), c.expected);
    EXPECT_EQ(std::string(buffer, c.expected), password.substr(0, c.expected));
    EXPECT_EQ(buffer[c.expected], '#') << "no terminator after " << c.expected << " bytes";
  }
  char buffer[8];
  EXPECT_EQ(wallet_pem_password_cb(buffer, sizeof buffer, 0, nullptr), -1);
}

}  // namespace
