#pragma once
// Wallet names and where their files live.
//
// A wallet named N is the file <directory> + separator + "wallet_" + N + ".json", where the
// separator is this system's own (kPathSeparator). On Windows every "/" of the directory becomes
// "\" too, so that a path shown to the user has one kind of separator.
// Because the name becomes part of a path, only plain file-name text is accepted: at most
// kMaxWalletNameBytes bytes of valid UTF-8, no "/" or "\", no control characters, and not "." or
// "..". The empty name is allowed here (the file "wallet_.json"); the create screen asks for one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxWalletNameBytes = 64;

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// directory + separator + file. With '\\' (Windows) every '/' of the directory becomes '\\';
// with '/' the directory is kept as it is ('\\' is an ordinary character in a POSIX file name).
std::string joined_path(std::string_view directory, std::string_view file, char separator);

// Why `name` cannot name a wallet, as a message for the user; empty when it can.
std::string wallet_name_problem(std::string_view name);

// The wallet file's path. Throws std::runtime_error with wallet_name_problem's message when the
// name is refused.
std::string wallet_file_path(std::string_view directory, std::string_view name);

// Names of the wallet files in `directory`, in ascending byte order: every entry, whatever its
// kind, whose name starts with "wallet_" and ends with ".json" (both case-sensitive) gives the
// text between the two. A folder that cannot be opened gives an empty list, not an error.
std::vector<std::string> list_wallet_names(const std::string& directory);

// The per-user wallet folder every program uses: the user's home folder joined with ".kordanchain"
// (joined_path with kPathSeparator). The home folder is HOME, else USERPROFILE on POSIX systems,
// USERPROFILE, else HOME on Windows (where HOME is set only by Unix-like shells, and
// %USERPROFILE%\\.kordanchain is the folder the help names); else ".". A variable that is set but
// empty counts as unset.
std::string default_wallet_dir();
