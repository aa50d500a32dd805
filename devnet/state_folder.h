// Where the devnet keeps its chain, keys and certificates. It creates what is missing owner-only
// and never changes a folder it did not create.
#pragma once
#include <string>

// The folder to use for `requested` (the --state value):
// - missing: created, with its missing parents, the new ones owner-only (0700);
// - holding the devnet's files (chain.json or ca.pem), or empty: itself, left as it is;
// - holding other files (a shared folder such as /tmp): its subfolder "kordan-devnet", created
//   owner-only when missing, so the devnet's files do not mix with other people's.
// Throws std::runtime_error with a message for the user when it cannot be used.
std::string prepare_state_folder(const std::string& requested);
