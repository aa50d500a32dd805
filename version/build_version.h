#pragma once
// What build this is: the project's version and the commit of the source it was built from.
// The commit is read from git on every build, so a rebuild after a new commit shows the new one;
// outside a git checkout it comes from version/source_commit.txt (filled in by `git archive`) or
// the KORDAN_SOURCE_COMMIT cache variable, else it is "unknown".
#include <string>

namespace build_version {

// "0.1.0"
extern const char* const kVersion;
// Twelve hexadecimal digits of the commit, followed by "-modified" when tracked files differed
// from it at build time; "unknown" when nothing tells.
extern const char* const kCommit;

// "0.1.0 (commit 0c323f7a1b2c)": the version and commit, as every program shows them.
std::string text();

// The one line each program prints for --version: "<program> " + text().
std::string version_line(const std::string& program);

}  // namespace build_version
