// The address book as a file: owner-only, replaced whole, read back as outside text.
#include "wallet/address_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "net/tests/error_text.h"
#include "wallet/tests/test_support.h"

namespace {

using nlohmann::json;
using test_tls::error_text;

// The expected order follows byte values: "Bob's phone" comes before "carol" because 'B' (0x42) is
// less than 'c' (0x63). Adding "carol" first makes sure the order comes from sorting and not from
// the order of the calls.
TEST(AddressBook, AddListRemoveKeepsOneOwnerOnlyFileSortedByName) {
  ScratchDir scratch;
  const std::string dir = scratch / "wallets";
  EXPECT_TRUE(load_contacts(dir).empty());  // no folder, no file: an empty book
  add_contact(dir, "carol", kCarol);
  add_contact(dir, "Bob's phone", kBob);
  EXPECT_EQ(load_contacts(dir), (std::vector<Contact>{{"Bob's phone", kBob}, {"carol", kCarol}}));
  struct stat info {};
  ASSERT_EQ(::stat(contacts_file_path(dir).c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and keeps the nine permission bits, so 0600 means
  // that the owner may read and write while group and others have no access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Parsing the raw file, past load_contacts, shows that the stored list is itself sorted: "carol"
  // is entry 1 on disk too. The order of "address" and "name" doesn't matter, as json objects
  // compare by key.
  EXPECT_EQ(json::parse(read_file(contacts_file_path(dir)))["contacts"][1],
            (json{{"address", kCarol}, {"name", "carol"}}));

  // A taken name is refused even when the new address differs, so adding can't serve as a way to
  // change a contact's address.
  EXPECT_EQ(error_text([&] { add_contact(dir, "carol", kBob); }),
            "A contact named 'carol' already exists.");
  EXPECT_TRUE(remove_contact(dir, "carol"));
  // Removing an absent name is reported by the return value and is not an error.
  EXPECT_FALSE(remove_contact(dir, "carol"));
  EXPECT_EQ(load_contacts(dir), (std::vector<Contact>{{"Bob's phone", kBob}}));
  EXPECT_EQ(contact_address(load_contacts(dir), "Bob's phone"), kBob);
  // Lookup compares names exactly, letter case included, and answers an unknown name with nullopt
  // rather than an exception.
  EXPECT_EQ(contact_address(load_contacts(dir), "bob's phone"), std::nullopt);
}

// The name rules are tried twice: first through add_contact, then through a file written by hand
// and read with load_contacts. A file can be edited outside the program, so the checks made while
// adding don't cover what is read later.
TEST(AddressBook, NamesAndAddressesAreCheckedWhenAddedAndWhenRead) {
  ScratchDir scratch;
  const std::string kInvisible =
      "A contact name can't hold invisible characters or text-direction controls.";
  // The rows on names carry the valid kBob, so the name alone can cause the refusal; the last two
  // rows turn this round with the valid name "bob". The name of 65 bytes is one past the limit,
  // and PlainNamesInAnyScriptAreAccepted takes the one of 64.
  struct Case {
    std::string name, address, error;
  } cases[] = {
      {"", kBob, "A contact needs a name."},
      {std::string(65, 'n'), kBob, "Use a contact name of at most 64 bytes."},
      {"a\nb", kBob, "A contact name can't hold control characters or invalid UTF-8."},
      {"\xff", kBob, "A contact name can't hold control characters or invalid UTF-8."},
      {" bob", kBob, "A contact name can't begin or end with a space."},
      {kCarol, kBob, "A contact name can't be an address."},
      // Read as an address, or taken for one, in any letter case.
      {"KRD" + std::string(40, 'C'), kBob, "A contact name can't be an address."},
      {"krd" + std::string(40, 'c'), kBob, "A contact name can't be an address."},
      {"kRd0123456789ABCDEFabcdef0123456789abcdef01", kBob, "A contact name can't be an address."},
      // Names that look like another name, or turn the text around them.
      {"bob\u202egpj.exe", kBob, kInvisible},  // right-to-left override
      {"\u2066bob\u2069", kBob, kInvisible},   // isolates
      {"bo\u200bb", kBob, kInvisible},         // zero-width space
      {"bob\u200f", kBob, kInvisible},         // right-to-left mark
      {"bob\u00a0smith", kBob, kInvisible},    // no-break space
      {"bob\u3000smith", kBob, kInvisible},    // ideographic space
      {"bob\u00ad", kBob, kInvisible},         // soft hyphen
      {"\ufeffbob", kBob, kInvisible},         // byte-order mark
      {"bob\U000e0041", kBob, kInvisible},     // tag letter
      {"bob\ue000", kBob, kInvisible},         // private use
      {"bob", "KRD" + std::string(40, 'B'),
       "\"KRD" + std::string(40, 'B') +
           "\" is not an address (KRD followed by 40 lower-case hexadecimal digits)"},
      {"bob", "", "\"\" is not an address (KRD followed by 40 lower-case hexadecimal digits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(error_text([&] { add_contact(scratch.path, c.name, c.address); }), c.error);
  }
  // The cases share one folder, so a refused contact that was stored after all would show up here.
  EXPECT_TRUE(load_contacts(scratch.path).empty());

  const std::string path = contacts_file_path(scratch.path);
  const std::string prefix = "the address book " + path + " ";
  json too_many = {{"contacts", json::array()}};
  // The bound is inclusive: i runs from 0 to 1000 and gives 1001 contacts, one more than allowed.
  // Their names n0 to n1000 are distinct and valid, which leaves the count as the reason for
  // refusal.
  for (int i = 0; i <= 1000; ++i)
    too_many["contacts"].push_back({{"name", "n" + std::to_string(i)}, {"address", kBob}});
  struct File {
    std::string content, error;
  } files[] = {
      {"{not json", "is damaged: [json.exception.parse_error.101]"},
      {R"({"contacts": {}})", "is damaged: \"contacts\" is not a list"},
      {R"({"contacts": [{"name": "x"}]})", "is damaged: [json.exception.out_of_range.403]"},
      {R"({"contacts": [{"name": "x\u001b[2J", "address": ")" + kBob + "\"}]}",
       "is damaged: A contact name can't hold control characters or invalid UTF-8."},
      {R"({"contacts": [{"name": "bob\u202e", "address": ")" + kBob + "\"}]}",
       "is damaged: " + kInvisible},
      {R"({"contacts": [{"name": "KRD)" + std::string(40, 'B') + R"(", "address": ")" + kBob +
           "\"}]}",
       "is damaged: A contact name can't be an address."},
      {R"({"contacts": [[[[]]]]})", "is damaged: "},
      {too_many.dump(), "is damaged: holds more than 1000 contacts"},
      {std::string(256 * 1024 + 1, ' '), "is larger than 262144 bytes"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.error);
    // Writing the file directly goes round add_contact, which would refuse these names.
    write_file(path, f.content);
    const std::string error = error_text([&] { load_contacts(scratch.path); });
    // Just the start of the message is compared, because the JSON library adds its own details
    // after the error number. The whole message is printed when the comparison fails.
    EXPECT_EQ(error.substr(0, prefix.size() + f.error.size()), prefix + f.error) << error;
  }
}

// These names sit next to the refused ones: KRD with 39 or 41 further characters is one short of
// an address or one past it, an inner plain space is fine, and 64 bytes is the longest length
// taken. An empty result from contact_name_problem means that the name is accepted.
TEST(AddressBook, PlainNamesInAnyScriptAreAccepted) {
  const std::string names[] = {"Bob's phone",
                               "caf\u00e9",
                               "\u540d\u524d",
                               "\U0001f4b0 savings",
                               "bob smith",
                               "KRD" + std::string(39, 'b'),
                               "KRD" + std::string(40, 'b') + "x",
                               std::string(64, 'n')};
  for (const std::string& name : names) EXPECT_EQ(contact_name_problem(name), "") << name;
}

// A contact may not take a wallet's name (in any ASCII letter case: on Windows the wallet file of
// "Bob" is the file of "bob" too); a name a hand-edited book holds twice is not used.
TEST(AddressBook, ANameMeansOneThing) {
  ScratchDir scratch;
  // The file holds just "{}", so the clash is found without a usable wallet inside it. The message
  // repeats the name as typed and adds the wallet's own spelling in parentheses.
  write_file(scratch / "wallet_Bob.json", "{}");
  for (const std::string name : {"Bob", "bob", "BOB"})
    EXPECT_EQ(error_text([&] { add_contact(scratch.path, name, kBob); }),
              "'" + name + "' is the name of a local wallet (Bob); give the contact another name.");
  // A name that merely begins like the wallet's is free to use.
  add_contact(scratch.path, "bobby", kBob);

  const std::string kDave = "KRD" + std::string(40, 'd');
  // The book is written by hand because add_contact refuses a second "carol". This text takes the
  // place of the book that held "bobby", which is why that contact is missing below.
  write_file(contacts_file_path(scratch.path), json{{"contacts",
                                                     {{{"name", "carol"}, {"address", kCarol}},
                                                      {{"name", "dave"}, {"address", kDave}},
                                                      {{"name", "carol"}, {"address", kBob}}}}}
                                                   .dump());
  const std::vector<Contact> contacts = load_contacts(scratch.path);
  // A repeated name doesn't make the book damaged. Both entries are loaded, and in the sorted list
  // they keep the order they had in the file.
  EXPECT_EQ(contacts, (std::vector<Contact>{{"carol", kCarol}, {"carol", kBob}, {"dave", kDave}}));
  // Picking one of the two addresses could send money to the wrong one, so the lookup throws. The
  // other names in the same book still resolve, as "dave" shows.
  EXPECT_EQ(error_text([&] { contact_address(contacts, "carol"); }),
            "the address book holds more than one contact named 'carol'; enter the address, or "
            "remove the name and add it once");
  EXPECT_EQ(contact_address(contacts, "dave"), kDave);
  EXPECT_EQ(error_text([&] { add_contact(scratch.path, "carol", kCarol); }),
            "A contact named 'carol' already exists.");
  // One call removes both entries of the name, so the advice in the message above, to remove the
  // name and add it once, works.
  EXPECT_TRUE(remove_contact(scratch.path, "carol"));
  EXPECT_EQ(load_contacts(scratch.path), (std::vector<Contact>{{"dave", kDave}}));
}

}  // namespace
