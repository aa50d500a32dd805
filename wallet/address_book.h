#pragma once
// The address book: named contacts that stand for an address where a recipient is typed.
//
// Stored next to the wallets as <wallet folder>/contacts.json, owner-only, written whole to a
// temporary file and renamed over the old one (wallet/private_file.h), so a crash leaves the old
// book or the new one. The file is one JSON object:
//   {"contacts": [{"address": "KRD...", "name": "bob"}, ...]}
// with the contacts sorted by name. It is read as outside text: at most kMaxContactsFileBytes,
// kMaxContacts entries, every name and address checked as when it was added (contact_name_problem;
// a name held twice is refused where it is used). Every change (add, remove, from any program)
// holds the book's change lock (wallet/private_file.h) from reading the book to storing it, so two
// programs changing it at once both keep their change.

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
// kMaxContactNameBytes bytes of printable UTF-8 without blanks at either end, holds no invisible
// character or direction control (is_invisible_character, net/printable_text.h: two names that
// look the same are the same name), and is not an address in any letter case (it would be read
// as one, or taken for one).
std::string contact_name_problem(std::string_view name);

// The file's path in `wallet_dir`.
std::string contacts_file_path(const std::string& wallet_dir);

// The contacts stored in `wallet_dir`, sorted by name; none when there is no file yet. Throws
// std::runtime_error "the address book <path> ..." when the file cannot be read or is not what
// we write (too large, not JSON, too many entries, a bad name or address).
std::vector<Contact> load_contacts(const std::string& wallet_dir);

// Adds a contact and stores the book. Throws std::invalid_argument for a refused name, an address
// that is not "KRD" and 40 lower-case hexadecimal digits, the name of a local wallet in
// `wallet_dir` (in any ASCII letter case: a recipient's name must mean one thing), a name already
// taken or a full book; what load_contacts throws; std::runtime_error when the file cannot be
// written or another program kept it locked for kChangeLockWait.
void add_contact(const std::string& wallet_dir, const std::string& name,
                 const std::string& address);

// Removes the contact `name` (every entry of it) and stores the book. False when there was none of
// that name. Throws what load_contacts throws and std::runtime_error as add_contact does.
bool remove_contact(const std::string& wallet_dir, const std::string& name);

// The address of the contact `name`, or nothing. Throws std::invalid_argument when the book
// (edited by hand) holds the name more than once: which one was meant is unknown.
std::optional<std::string> contact_address(const std::vector<Contact>& contacts,
                                           std::string_view name);
