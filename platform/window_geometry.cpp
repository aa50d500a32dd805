/*
 * Grows four edges over the given rectangles, then turns them back into a corner and a size.
 */
#include <algorithm>

#include "platform/window.h"

namespace platform {

Rect bounding_box(std::span<const Rect> rects) {
  if (rects.empty()) return {};
  // Starting from zeros instead would pull the point (0, 0) into every box.
  int left = rects[0].x, top = rects[0].y;
  int right = rects[0].x + rects[0].width, bottom = rects[0].y + rects[0].height;
  for (const Rect& r : rects.subspan(1)) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  // Spans from -1920 to 0 and from 0 to 2560 give a width of 4480.
  return {left, top, right - left, bottom - top};
}

}  // namespace platform
