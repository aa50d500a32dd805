// Texts that come from a node (addresses, reasons, hit names) shown on a terminal.
#pragma once
#include <string>

// `text` with every control byte (below 0x20, and 0x7f) replaced by '?', so that printing it
// cannot move the cursor, retitle the window or otherwise drive the user's terminal.
std::string printable_text(const std::string& text);
