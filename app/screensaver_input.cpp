/*
 * Judges window events one at a time, with the first pointer position kept in the caller's
 * reference between calls.
 */
#include "app/screensaver_input.h"

#include <cstdlib>

bool screensaver_event_ends(PointerReference& reference, const platform::Event& event) {
  switch (event.kind) {
    case platform::EventKind::close_requested:
    case platform::EventKind::key_pressed:
    case platform::EventKind::button_pressed:
      return true;
    case platform::EventKind::pointer_moved:
      if (!reference.recorded) {
        reference = {true, event.x, event.y};
        return false;
      }
      // The reference never moves, so slow drift adds up: from x 100, 108 stays and 109 ends it.
      return std::abs(event.x - reference.x) > kPointerSlack ||
             std::abs(event.y - reference.y) > kPointerSlack;
    case platform::EventKind::other:
      break;
  }
  return false;
}
