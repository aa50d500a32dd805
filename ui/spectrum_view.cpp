#include "ui/spectrum_view.h"

#include <algorithm>
#include <cmath>

void orbit_camera(float& yaw, float& pitch, float dx, float dy) {
  yaw += 0.01f * dx;
  pitch = std::clamp(pitch - 0.01f * dy, 0.05f, 1.4f);
}

void zoom_camera(float& distance, float wheel) {
  distance = std::clamp(distance - 15.0f * wheel, 80.0f, 700.0f);
}

std::optional<ScreenPoint> project_to_image(const Mat4& m, Vec3 p, ScreenPoint image_min,
                                            ScreenPoint image_size) {
  const float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const float cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (!(cw > 0.01f)) return std::nullopt;
  const float nx = cx / cw, ny = cy / cw;
  if (!(std::abs(nx) <= 1.3f) || !(std::abs(ny) <= 1.3f)) return std::nullopt;
  return ScreenPoint{(nx * 0.5f + 0.5f) * image_size.x + image_min.x,
                     (1.0f - (ny * 0.5f + 0.5f)) * image_size.y + image_min.y};
}

namespace {

bool overlap(const LabelBox& a, const LabelBox& b, float gap) {
  return a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap &&
         b.y < a.y + a.height + gap;
}

}  // namespace

std::vector<bool> place_labels(std::vector<LabelBox>& boxes, ScreenPoint image_min,
                               ScreenPoint image_size, float gap) {
  const float left = image_min.x + gap, top = image_min.y + gap;
  const float right = image_min.x + image_size.x - gap;
  const float bottom = image_min.y + image_size.y - gap;
  std::vector<bool> placed(boxes.size(), false);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    LabelBox& box = boxes[i];
    if (box.width > right - left || box.height > bottom - top) continue;
    box.x = std::clamp(box.x, left, right - box.width);
    box.y = std::clamp(box.y, top, bottom - box.height);
    // Each move clears one earlier label; as many moves as there are earlier labels (and a
    // second pass upwards) settle it or show there is no room.
    bool free = false;
    for (std::size_t tries = 0; tries <= 2 * i + 1 && !free; ++tries) {
      free = true;
      for (std::size_t j = 0; j < i; ++j) {
        if (!placed[j] || !overlap(box, boxes[j], gap)) continue;
        free = false;
        const float below = boxes[j].y + boxes[j].height + gap;
        const float above = boxes[j].y - gap - box.height;
        box.y = below + box.height <= bottom ? below : above;
        break;
      }
      if (box.y < top) break;
    }
    placed[i] = free && box.y >= top;
  }
  return placed;
}
