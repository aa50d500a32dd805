/*
 * Joins the version and commit constants into the text that programs print.
 */
#include "version/build_version.h"

namespace build_version {

std::string text() { return std::string(kVersion) + " (commit " + kCommit + ")"; }

std::string version_line(const std::string& program) { return program + " " + text(); }

}  // namespace build_version
