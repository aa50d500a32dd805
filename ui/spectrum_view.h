#pragma once
// The arithmetic of the spectrum panel's camera and of its label overlay.
#include <optional>
#include <vector>

#include "viz/camera.h"
#include "viz/vertex.h"

// A drag by (dx, dy) pixels turns the camera: 0.01 radian per pixel.
void orbit_camera(float& yaw, float& pitch, float dx, float dy);

// A wheel turn zooms: 15 scene units per notch.
void zoom_camera(float& distance, float wheel);

struct ScreenPoint {
  float x = 0;
  float y = 0;
};

// Where the scene point `p` lands on an image at `image_min` of `image_size` pixels, for the
// column-major `mvp`; nothing when it is behind the camera (clip w ≤ 0.01) or well outside the
// view (normalised coordinates beyond ±1.3).
std::optional<ScreenPoint> project_to_image(const Mat4& mvp, Vec3 p, ScreenPoint image_min,
                                            ScreenPoint image_size);

// A label's text box on the image: top-left corner and size, in pixels.
struct LabelBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Makes the axis labels readable, in list order (earlier labels keep their place): a box that
// crosses an edge of the image is moved inside it, and one that would sit on a label placed
// before it moves down past that label, or up when there is no room below. `placed[i]` is
// false for a label that finds no free place (it is not drawn) or does not fit the image.
// `gap` is the room kept around each box.
std::vector<bool> place_labels(std::vector<LabelBox>& boxes, ScreenPoint image_min,
                               ScreenPoint image_size, float gap);
