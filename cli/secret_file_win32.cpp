#include "cli/secret_file.h"

// Files in the user's profile are readable by their owner (and administrators) only, and the
// console has no owner and mode bits to look at.
std::string secret_file_problem(const std::string&, const std::string&) { return ""; }
