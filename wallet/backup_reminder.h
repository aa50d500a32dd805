#pragma once
// Whether a wallet still waits for its recovery phrase to be written down.
//
// The dashboard shows a new wallet's phrase and asks for three of its words; a user may skip
// that. The wallet then keeps an empty marker file beside its wallet file,
// ".wallet_<name>.json.no-backup" (hidden; the wallet list does not see it), until the check is
// passed, so that the reminder survives a restart. The wallet file itself is never touched.

#include <string>
#include <string_view>

// Remembers that wallet `name` in `directory` has no backup yet. Throws std::runtime_error
// "couldn't remember that wallet '<name>' has no backup: <reason>" when the marker cannot be
// written.
void mark_backup_pending(const std::string& directory, std::string_view name);

// Whether wallet `name` in `directory` was marked and not yet cleared.
bool backup_pending(const std::string& directory, std::string_view name);

// Forgets the mark; nothing happens when there is none.
void clear_backup_pending(const std::string& directory, std::string_view name);
