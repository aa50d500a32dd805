#pragma once
// Replacing a small file in one step, so that a reader (or a crash) sees either the old content
// or the new, never half of each: the text is written to a temporary file beside it, flushed to
// the disk, and renamed over the file. Linux only (replace_file_posix.cpp).
#include <string>
#include <string_view>

namespace platform {

// False when the file could not be replaced; then it is as it was and no temporary is left.
bool replace_file(const std::string& path, std::string_view text);

}  // namespace platform
