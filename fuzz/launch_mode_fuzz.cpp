// The command line of lumora-kordan: the mode and the preview's host window. Also as argv: the
// input cut at each NUL byte into arguments, joined the way the entry point joins them.
#include <vector>

#include "app/launch_mode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  const LaunchMode mode = parse_launch_mode(text);
  fuzz::check(mode.kind == LaunchModeKind::preview || mode.parent_window == 0,
              "only the preview has a host window");

  std::vector<std::string> arguments = {"lumora-kordan"};
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const std::string joined = command_line_text(static_cast<int>(argv.size()), argv.data());
  (void)parse_launch_mode(joined);
  return 0;
}
