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
