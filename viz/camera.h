#pragma once
// The waterfall's camera: an eye on a sphere around the middle of the box, looking at it,
// with a 50-degree perspective. Pure single-precision matrix arithmetic, column-major as
// OpenGL takes it (element [column * 4 + row]).
#include "viz/vertex.h"

#include <array>

using Mat4 = std::array<float, 16>;

Mat4 identity_matrix();
Mat4 multiply(const Mat4& a, const Mat4& b);  // a × b
// Right-handed look-at: the eye looks down its own -z axis with up as its +y.
Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up);
// Perspective with the given focal factor (1 / tan(fov / 2)); depth mapped to -1..1.
Mat4 perspective(float focal, float aspect, float near_plane, float far_plane);

struct ClipPoint {
  float x, y, z, w;
};
ClipPoint transform_point(const Mat4& m, Vec3 p);  // m × (p, 1)

// The point every camera looks at: halfway into the box, at height 0.
inline constexpr Vec3 kCameraTarget{0.0f, 0.0f, -137.5f};

struct CameraAngles {
  float yaw;  // radians around the vertical axis
  float cos_pitch, sin_pitch;
};
// With auto_orbit the yaw turns at 0.15 rad per second of orbit_time and the pitch is a
// fixed 0.55 rad; the yaw and pitch arguments are then ignored.
CameraAngles camera_angles(float yaw, float pitch, bool auto_orbit, double orbit_time);
Vec3 camera_eye(const CameraAngles& angles, float distance);

// projection × view for a target of width × height pixels; what render passes as "uMVP".
Mat4 waterfall_view_projection(int width, int height, float yaw, float pitch, float distance,
                               bool auto_orbit, double orbit_time);
