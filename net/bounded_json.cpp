/*
 * Parses JSON text while a callback watches the nesting depth and ends the parse by throwing.
 */
#include "net/bounded_json.h"

#include <string>

nlohmann::json parse_json_bounded(std::string_view text, int max_depth) {
  using nlohmann::json;
  const json::parser_callback_t depth_limit = [max_depth](int depth, json::parse_event_t event,
                                                          json&) {
    // The outermost container reports depth 0: with max_depth 2, "[[" passes at depths 0 and 1,
    // and a third "[" throws.
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= max_depth)
      throw JsonTooDeep("nested deeper than " + std::to_string(max_depth) + " levels");
    return true;
  };
  return json::parse(text, depth_limit, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}
