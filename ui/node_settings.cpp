/*
 * Starts from the build's node list and pool, then lets the environment's list replace the nodes
 * only; the pool stays the build's. An unset variable, or one like "," that splits to no pieces,
 * leaves the build's nodes in place.
 */
#include "ui/node_settings.h"

#include <cstdlib>

NodeDefaults build_node_defaults() {
  return NodeDefaults{{KORDAN_DEFAULT_NODE_1, KORDAN_DEFAULT_NODE_2, KORDAN_DEFAULT_NODE_3},
                      KORDAN_DEFAULT_POOL};
}

NodeDefaults node_defaults_from(const char* nodes_variable) {
  NodeDefaults defaults = build_node_defaults();
  if (nodes_variable != nullptr) {
    std::vector<std::string> nodes = split_node_list(nodes_variable);
    if (!nodes.empty()) defaults.nodes = std::move(nodes);
  }
  return defaults;
}

NodeDefaults node_defaults_from_environment() {
  return node_defaults_from(std::getenv(kNodesVariable));
}

std::vector<std::string> split_node_list(std::string_view text) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma substr takes the whole rest, so "a,b" gives "a", then "b". The npos test
    // must precede remove_prefix: npos + 1 wraps to 0 and the loop would never end.
    const std::string_view piece = text.substr(0, comma);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return pieces;
}

std::string join_node_list(const std::vector<std::string>& nodes) {
  std::string joined;
  for (const std::string& node : nodes) {
    if (!joined.empty()) joined += ',';
    joined += node;
  }
  return joined;
}
