// Files that hand kordan-cli a secret: a wallet password, the monitoring endpoint's token and TLS
// key. Whoever else can read such a file has the secret; whoever else can change it chooses it.
#pragma once
#include <string>

// Why the secret file at `path`, named `what` in the message ("the password file"), is not this
// user's alone, as a sentence for the user; empty when it is. A file of another user: "<what>
// <path> belongs to another user (uid <n>); use a file of your own" (chmod is not advised: only
// its owner could run it). A file of ours that its group or others may read, write or run:
// "<what> <path> must be readable by no one else (mode <mode>); chmod 600 <path>". A file that
// cannot be looked at: "<what> <path> cannot be checked: <reason>". On Windows always empty: the
// files a user keeps in their profile are theirs alone by its access rules.
std::string secret_file_problem(const std::string& what, const std::string& path);
