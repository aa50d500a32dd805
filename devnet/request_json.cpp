/*
 * Wraps the bounded JSON parser for the request handlers, turning its failures into
 * std::invalid_argument with a text for the client, and writes answers back as text.
 */
#include "devnet/request_json.h"

#include <stdexcept>

#include "net/bounded_json.h"

using nlohmann::json;

json parse_request_json(const std::string& text) {
  try {
    return parse_json_bounded(text, kMaxJsonDepth);
  } catch (const JsonTooDeep&) {
    throw std::invalid_argument("the body is not JSON the node takes: it nests deeper than " +
                                std::to_string(kMaxJsonDepth) + " levels");
  } catch (const json::exception& e) {
    // Besides parse_error, the parser throws out_of_range for a number beyond a double ("1e999").
    throw std::invalid_argument(std::string("the body is not JSON: ") + e.what());
  }
}

std::string answer_text(const json& answer) {
  // The -1 keeps the answer on one line, and `false` leaves characters beyond ASCII unescaped.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}
