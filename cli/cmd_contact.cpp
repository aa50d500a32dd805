// kordan-cli contact add NAME ADDRESS | list | remove NAME: the address book that send --to and
// the dashboard's To box read.
#include <cstdio>
#include <stdexcept>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "cli/wallet_dir.h"
#include "wallet/address_book.h"

namespace {

int add(const Args& args) {
  allow_only(args, {"dir"}, 3);
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  add_contact(dir, args.positional[1], args.positional[2]);
  std::printf("added contact '%s': %s\n", args.positional[1].c_str(), args.positional[2].c_str());
  return 0;
}

int list(const Args& args) {
  allow_only(args, {"dir"}, 1);
  const std::string dir = wallet_dir(args);
  const std::vector<Contact> contacts = load_contacts(dir);
  // Names were checked to be printable when the book was read.
  for (const Contact& contact : contacts)
    std::printf("%s  %s\n", contact.address.c_str(), contact.name.c_str());
  if (contacts.empty()) std::fprintf(stderr, "no contacts in %s\n", dir.c_str());
  return 0;
}

int remove(const Args& args) {
  allow_only(args, {"dir"}, 2);
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  if (!remove_contact(dir, args.positional[1]))
    throw std::invalid_argument("no contact named '" + args.positional[1] + "'");
  std::printf("removed contact '%s'\n", args.positional[1].c_str());
  return 0;
}

}  // namespace

int cmd_contact(const Args& args) {
  const std::string action = args.positional.empty() ? "" : args.positional[0];
  if (action == "add") return add(args);
  if (action == "list") return list(args);
  if (action == "remove") return remove(args);
  throw std::invalid_argument("contact needs one of: add NAME ADDRESS, list, remove NAME");
}
