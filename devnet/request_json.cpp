#include "devnet/request_json.h"

#include <stdexcept>

using nlohmann::json;

namespace {
// Thrown from the parser's callback to stop it at the first level too deep.
struct TooDeep {};
}  // namespace

json parse_request_json(const std::string& text) {
  auto bounded = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return json::parse(text, bounded);
  } catch (const TooDeep&) {
    throw std::invalid_argument("the body is not JSON the node takes: it nests deeper than " +
                                std::to_string(kMaxJsonDepth) + " levels");
  } catch (const json::exception& e) {
    // Besides parse_error, the parser throws out_of_range for a number beyond a double ("1e999").
    throw std::invalid_argument(std::string("the body is not JSON: ") + e.what());
  }
}

std::string answer_text(const json& answer) {
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}
