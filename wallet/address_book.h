#pragma once
// The address book: named contacts that stand for an address where a recipient is typed.
//
// Stored next to the wallets as <wallet folder>/contacts.json, owner-only, written whole to a
// temporary file and renamed over the old one (wallet/private_file.h), so a crash leaves the old
// book or the new one. The file is one JSON object:
//   {"contacts": [{"address": "KRD...", "name": "bob"}, ...]}
// with the contacts sorted by name. It is read as outside text: at most kMaxContactsFileBytes,
// kMaxContacts entries, every name and address checked as when it was added.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxContactsFileBytes = 256 * 1024;
inline constexpr std::size_t kMaxContacts = 1000;
inline constexpr std::size_t kMaxContactNameBytes = 64;
inline constexpr const char* kContactsFileName = "contacts.json";

struct Contact {
  std::string name;
  std::string address;
  bool operator==(const Contact&) const = default;
};

// Why `name` cannot name a contact, as a message for the user; empty when it can. A name is 1 to
// kMaxContactNameBytes bytes of printable UTF-8 without blanks at either end, and not itself an
// address (it would be read as one).
std::string contact_name_problem(std::string_view name);

// The file's path in `wallet_dir`.
std::string contacts_file_path(const std::string& wallet_dir);

// The contacts stored in `wallet_dir`, sorted by name; none when there is no file yet. Throws
// std::runtime_error "the address book <path> ..." when the file cannot be read or is not what
// we write (too large, not JSON, too many entries, a bad name or address).
std::vector<Contact> load_contacts(const std::string& wallet_dir);

// Adds a contact and stores the book. Throws std::invalid_argument for a refused name, an address
// that is not "KRD" and 40 lower-case hexadecimal digits, a name already taken or a full book;
// what load_contacts throws; std::runtime_error when the file cannot be written.
void add_contact(const std::string& wallet_dir, const std::string& name,
                 const std::string& address);

// Removes the contact `name` and stores the book. False when there was none of that name.
bool remove_contact(const std::string& wallet_dir, const std::string& name);

// The address of the contact `name`, or nothing.
std::optional<std::string> contact_address(const std::vector<Contact>& contacts,
                                           std::string_view name);
