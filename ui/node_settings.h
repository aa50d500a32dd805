#pragma once
// Which nodes the dashboard talks to before the user types any: the build's defaults, or the
// list in the environment variable KORDAN_NODES (for a local devnet, say), and how the node box
// is read.
#include <string>
#include <string_view>
#include <vector>

// Comma-separated base URLs that replace the build's default node list when set and not empty.
inline constexpr const char* kNodesVariable = "KORDAN_NODES";

// The node list and pool this dashboard starts from.
struct NodeDefaults {
  std::vector<std::string> nodes;  // never empty; nodes[0] is where account requests fall back to
  std::string pool;
};

// The build's three default nodes and default pool (CMake cache variables
// KORDAN_DEFAULT_NODE_1..3 and KORDAN_DEFAULT_POOL).
NodeDefaults build_node_defaults();

// The build's defaults, with the node list taken from `nodes_variable` instead when that text
// holds at least one node (pieces as split_node_list gives them).
NodeDefaults node_defaults_from(const char* nodes_variable);

// node_defaults_from(getenv(KORDAN_NODES)).
NodeDefaults node_defaults_from_environment();

// The pieces of the node box between commas, in order, blanks kept, empty pieces dropped:
// ",,https://a,, https://b," gives "https://a" and " https://b".
std::vector<std::string> split_node_list(std::string_view text);

// The nodes joined by "," without blanks, as the node box shows them.
std::string join_node_list(const std::vector<std::string>& nodes);
