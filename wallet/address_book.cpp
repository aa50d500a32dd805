/*
 * Keeps a small list of named addresses as a JSON file in the wallet folder. Adding and removing
 * follow one path: take the change lock, read the whole book, edit the vector in memory, write the
 * whole book back. Loading runs the same name and address checks as adding, so one bad entry typed
 * in by hand makes the entire book fail to load rather than being skipped. Looking up a contact
 * works on a list already loaded and touches no file.
 */
#include "wallet/address_book.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "net/bounded_json.h"
#include "net/printable_text.h"
#include "net/small_file.h"
#include "wallet/keys.h"
#include "wallet/private_file.h"
#include "wallet/wallet_names.h"

namespace {

using nlohmann::json;

// {"contacts": [{...}]}: three levels.
constexpr int kMaxDepth = 3;

std::runtime_error book_error(const std::string& path, const std::string& what) {
  return std::runtime_error("the address book " + path + " " + what);
}

// Returns the message instead of throwing, as contact_name_problem does, so that add_contact can
// raise it as a bad argument and load_contacts as damage to the file.
std::string address_problem(const std::string& address) {
  if (is_valid_address(address)) return "";
  // Appended in steps: mingw-w64's GCC 12 warns falsely (-Wrestrict) about "\"" + string.
  std::string problem(1, '"');
  problem += printable_excerpt(address, 60);
  problem += "\" is not an address (KRD followed by 40 lower-case hexadecimal digits)";
  return problem;
}

// The book's change lock (wallet/private_file.h), held from reading the book to storing it.
ChangeLock locked_book(const std::string& wallet_dir) {
  // The lock is asked for in this folder, which may not exist before the first wallet or contact
  // is made, so the folder comes first.
  if (!make_private_folder(wallet_dir))
    throw std::runtime_error("couldn't create wallet directory " + wallet_dir);
  try {
    return ChangeLock(wallet_dir, kContactsFileName);
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't change " + contacts_file_path(wallet_dir) + ": " +
                             change_failure_reason(error));
  }
}

bool has_invisible_character(std::string_view text) {
  for (std::string_view rest = text; !rest.empty();) {
    char32_t c = 0;
    const std::size_t length = utf8_sequence_at(rest, c);
    // Stopping here also keeps the loop finite, since removing zero bytes would leave rest
    // unchanged.
    if (length == 0) return false;  // refused as invalid UTF-8 before
    if (is_invisible_character(c)) return true;
    rest.remove_prefix(length);
  }
  return false;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Adds 32 to the letters A to Z only: 'B' (66) becomes 'b' (98). Bytes of non-ASCII letters pass
  // unchanged, so those still differ by case.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool has_contact(const std::vector<Contact>& contacts, std::string_view name) {
  return std::any_of(contacts.begin(), contacts.end(),
                     [&](const Contact& contact) { return contact.name == name; });
}

void store(const std::string& wallet_dir, const std::vector<Contact>& contacts) {
  // Starts as an array, not null, so that removing the last contact writes an empty list that
  // load_contacts accepts.
  json list = json::array();
  for (const Contact& contact : contacts)
    list.push_back({{"address", contact.address}, {"name", contact.name}});
  try {
    replace_private_file(wallet_dir, kContactsFileName, json{{"contacts", list}}.dump(2) + "\n");
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't write " + contacts_file_path(wallet_dir) + ": " +
                             error.code().message());
  }
}

}  // namespace

std::string contact_name_problem(std::string_view name) {
  if (name.empty()) return "A contact needs a name.";
  if (name.size() > kMaxContactNameBytes)
    return "Use a contact name of at most " + std::to_string(kMaxContactNameBytes) + " bytes.";
  // Must come before has_invisible_character, which stops at invalid UTF-8 and would report
  // nothing beyond it.
  if (printable_text(name) != name)
    return "A contact name can't hold control characters or invalid UTF-8.";
  if (has_invisible_character(name))
    return "A contact name can't hold invisible characters or text-direction controls.";
  if (name.front() == ' ' || name.back() == ' ')
    return "A contact name can't begin or end with a space.";
  if (reads_as_address(name)) return "A contact name can't be an address.";
  return "";
}

std::string contacts_file_path(const std::string& wallet_dir) {
  return wallet_dir + "/" + kContactsFileName;
}

std::vector<Contact> load_contacts(const std::string& wallet_dir) {
  const std::string path = contacts_file_path(wallet_dir);
  std::string content;
  try {
    content = read_small_file(path, kMaxContactsFileBytes, LinkRule::refuse);
  } catch (const std::system_error& error) {
    // A missing file is an empty book, which is how the first add_contact gets its list. Other
    // read errors must throw, or the next store would replace a book that was merely unreadable.
    if (error.code() == std::errc::no_such_file_or_directory) return {};
    throw book_error(path, "can't be read: " + error.code().message());
  } catch (const UnsuitableFileError& error) {
    throw book_error(path, error.problem);
  }
  std::vector<Contact> contacts;
  try {
    const json file = parse_json_bounded(content, kMaxDepth);
    const json& list = file.at("contacts");
    if (!list.is_array()) throw std::runtime_error("\"contacts\" is not a list");
    if (list.size() > kMaxContacts)
      throw std::runtime_error("holds more than " + std::to_string(kMaxContacts) + " contacts");
    for (const json& entry : list) {
      Contact contact{entry.at("name").get<std::string>(), entry.at("address").get<std::string>()};
      if (std::string problem = contact_name_problem(contact.name); !problem.empty())
        throw std::runtime_error(problem);
      if (std::string problem = address_problem(contact.address); !problem.empty())
        throw std::runtime_error(problem);
      // Names are not compared with each other here: a duplicate loads, and contact_address
      // refuses it on use.
      contacts.push_back(std::move(contact));
    }
  } catch (const std::exception& error) {
    throw book_error(path, std::string("is damaged: ") + printable_excerpt(error.what()));
  }
  // Plain byte order: "Zoe" sorts before "adam", because 'Z' is 90 and 'a' is 97.
  std::stable_sort(contacts.begin(), contacts.end(),
                   [](const Contact& a, const Contact& b) { return a.name < b.name; });
  return contacts;
}

void add_contact(const std::string& wallet_dir, const std::string& name,
                 const std::string& address) {
  if (std::string problem = contact_name_problem(name); !problem.empty())
    throw std::invalid_argument(problem);
  if (std::string problem = address_problem(address); !problem.empty())
    throw std::invalid_argument(problem);
  // Case-blind: on Windows the wallet file of "Bob" is also the file of "bob".
  for (const std::string& wallet : list_wallet_names(wallet_dir))
    if (same_ignoring_ascii_case(wallet, name))
      throw std::invalid_argument("'" + name + "' is the name of a local wallet (" + wallet +
                                  "); give the contact another name.");
  const ChangeLock lock = locked_book(wallet_dir);
  // Read only once the lock is held; a list loaded earlier could miss another program's change,
  // and store would then erase it.
  std::vector<Contact> contacts = load_contacts(wallet_dir);
  if (has_contact(contacts, name))
    throw std::invalid_argument("A contact named '" + name + "' already exists.");
  // With 1,000 entries present, one more would be stored as 1,001, which load_contacts refuses,
  // and the whole book would no longer load.
  if (contacts.size() >= kMaxContacts)
    throw std::invalid_argument("The address book is full (" + std::to_string(kMaxContacts) +
                                " contacts).");
  contacts.push_back({name, address});
  std::stable_sort(contacts.begin(), contacts.end(),
                   [](const Contact& a, const Contact& b) { return a.name < b.name; });
  store(wallet_dir, contacts);
}

bool remove_contact(const std::string& wallet_dir, const std::string& name) {
  // Tested before locked_book, which would create the wallet folder just to find nothing to
  // remove.
  if (!name_taken(contacts_file_path(wallet_dir))) return false;
  const ChangeLock lock = locked_book(wallet_dir);
  std::vector<Contact> contacts = load_contacts(wallet_dir);
  // Every entry of the name: a book edited by hand may hold it twice.
  const auto gone = std::remove_if(contacts.begin(), contacts.end(),
                                   [&](const Contact& contact) { return contact.name == name; });
  if (gone == contacts.end()) return false;
  // remove_if keeps the order of the contacts that stay, so the list needs no new sort before it
  // is stored.
  contacts.erase(gone, contacts.end());
  store(wallet_dir, contacts);
  return true;
}

std::optional<std::string> contact_address(const std::vector<Contact>& contacts,
                                           std::string_view name) {
  std::optional<std::string> address;
  for (const Contact& contact : contacts) {
    if (contact.name != name) continue;
    // The loop runs on after a match to find a second one; two entries of the name are refused
    // even if their addresses agree.
    if (address)
      throw std::invalid_argument("the address book holds more than one contact named '" +
                                  std::string(name) +
                                  "'; enter the address, or remove the name and add it once");
    address = contact.address;
  }
  return address;
}
