// The help of one kordan-cli command, cut from the program's whole usage text, so that the two
// never say different things.
#pragma once
#include <string>
#include <string_view>

// The usage lists each command as entries: a line "  <command> ..." (two spaces) and the lines
// after it indented deeper; notes that hold for every command follow the last blank line.
// Returns "usage:\n" + every entry of `command` + "\n" + those notes; empty when no entry names
// the command.
std::string command_help(std::string_view usage, std::string_view command);
