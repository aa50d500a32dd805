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

TEST(AddressBook, AddListRemoveKeepsOneOwnerOnlyFileSortedByName) {
  ScratchDir scratch;
  const std::string dir = scratch / "wallets";
  EXPECT_TRUE(load_contacts(dir).empty());  // no folder, no file: an empty book
  add_contact(dir, "carol", kCarol);
  add_contact(dir, "Bob's phone", kBob);
  EXPECT_EQ(load_contacts(dir), (std::vector<Contact>{{"Bob's phone", kBob}, {"carol", kCarol}}));
  struct stat info {};
  ASSERT_EQ(::stat(contacts_file_path(dir).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(json::parse(read_file(contacts_file_path(dir)))["contacts"][1],
            (json{{"address", kCarol}, {"name", "carol"}}));

  EXPECT_EQ(error_text([&] { add_contact(dir, "carol", kBob); }),
            "A contact named 'carol' already exists.");
  EXPECT_TRUE(remove_contact(dir, "carol"));
  EXPECT_FALSE(remove_contact(dir, "carol"));
  EXPECT_EQ(load_contacts(dir), (std::vector<Contact>{{"Bob's phone", kBob}}));
  EXPECT_EQ(contact_address(load_contacts(dir), "Bob's phone"), kBob);
  EXPECT_EQ(contact_address(load_contacts(dir), "bob's phone"), std::nullopt);
}

TEST(AddressBook, NamesAndAddressesAreCheckedWhenAddedAndWhenRead) {
  ScratchDir scratch;
  struct Case {
    std::string name, address, error;
  } cases[] = {
      {"", kBob, "A contact needs a name."},
      {std::string(65, 'n'), kBob, "Use a contact name of at most 64 bytes."},
      {"a\nb", kBob, "A contact name can't hold control characters or invalid UTF-8."},
      {"\xff", kBob, "A contact name can't hold control characters or invalid UTF-8."},
      {" bob", kBob, "A contact name can't begin or end with a space."},
      {kCarol, kBob, "A contact name can't be an address."},
      {"bob", "KRD" + std::string(40, 'B'),
       "\"KRD" + std::string(40, 'B') +
           "\" is not an address (KRD followed by 40 lower-case hexadecimal digits)"},
      {"bob", "", "\"\" is not an address (KRD followed by 40 lower-case hexadecimal digits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(error_text([&] { add_contact(scratch.path, c.name, c.address); }), c.error);
  }
  EXPECT_TRUE(load_contacts(scratch.path).empty());

  const std::string path = contacts_file_path(scratch.path);
  const std::string prefix = "the address book " + path + " ";
  json too_many = {{"contacts", json::array()}};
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
      {R"({"contacts": [[[[]]]]})", "is damaged: "},
      {too_many.dump(), "is damaged: holds more than 1000 contacts"},
      {std::string(256 * 1024 + 1, ' '), "is larger than 262144 bytes"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.error);
    write_file(path, f.content);
    const std::string error = error_text([&] { load_contacts(scratch.path); });
    EXPECT_EQ(error.substr(0, prefix.size() + f.error.size()), prefix + f.error) << error;
  }
}

}  // namespace
