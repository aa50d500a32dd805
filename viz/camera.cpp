/*
 * Builds the matrix that takes waterfall coordinates to clip space. Yaw and pitch, or the orbit
 * clock, become CameraAngles; these and the distance give the eye position, from which look_at
 * makes the view matrix. The perspective matrix is then multiplied onto it from the left.
 */
#include "viz/camera.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kFocal50Degrees = 2.1445069f;  // 1 / tan(25°)
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 2000.0f;
constexpr float kEyeLift = 40.0f;

// Auto-orbit: pitch 0.55 rad, its cosine and sine as constants.
constexpr float kOrbitCosPitch = 0.8525245f;
constexpr float kOrbitSinPitch = 0.5226873f;
constexpr double kOrbitRadiansPerSecond = 0.15;

Vec3 subtract(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length, since it is divided by it. For look_at this means the eye
// may not coincide with the target, nor the view direction be parallel to up.
Vec3 normalise(Vec3 v) {
  const float length = std::sqrt(dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Mat4 identity_matrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      out[column * 4 + row] = sum;
    }
  }
  return out;
}

Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up) {
  const Vec3 forward = normalise(subtract(target, eye));
  const Vec3 side = normalise(cross(forward, up));
  // Needs no normalising: side and forward are perpendicular unit vectors, so their cross product
  // has length 1.
  const Vec3 true_up = cross(side, forward);
  return {
      side.x, true_up.x, -forward.x, 0, side.y,          true_up.y,          -forward.y,        0,
      side.z, true_up.z, -forward.z, 0, -dot(side, eye), -dot(true_up, eye), dot(forward, eye), 1};
}

Mat4 perspective(float focal, float aspect, float near_plane, float far_plane) {
  Mat4 m{};
  m[0] = focal / aspect;
  m[5] = focal;
  m[10] = (far_plane + near_plane) / (near_plane - far_plane);
  // Puts -z into w, so the later division by w shrinks distant points. With planes 1 and 2000, a
  // point at z = -1 gets depth -1 and one at z = -2000 gets depth 1.
  m[11] = -1;
  m[14] = 2 * far_plane * near_plane / (near_plane - far_plane);
  return m;
}

ClipPoint transform_point(const Mat4& m, Vec3 p) {
  auto row = [&](int r) { return m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r]; };
  return {row(0), row(1), row(2), row(3)};
}

CameraAngles camera_angles(float yaw, float pitch, bool auto_orbit, double orbit_time) {
  if (!auto_orbit) return {yaw, std::cos(pitch), std::sin(pitch)};
  // Reduced to one turn in double before narrowing, so the float yaw stays precise however long
  // the orbit runs: 100 s gives 15 rad, which becomes about 2.43.
  const double turned = std::fmod(kOrbitRadiansPerSecond * orbit_time, 2 * std::numbers::pi);
  return {static_cast<float>(turned), kOrbitCosPitch, kOrbitSinPitch};
}

// The lift raises the eye without moving the target, so even pitch 0 looks slightly down: yaw 0
// and distance 100 give (0, 40, -37.5).
Vec3 camera_eye(const CameraAngles& angles, float distance) {
  return {std::sin(angles.yaw) * angles.cos_pitch * distance,
          angles.sin_pitch * distance + kEyeLift,
          std::cos(angles.yaw) * angles.cos_pitch * distance + kCameraTarget.z};
}

Mat4 waterfall_view_projection(int width, int height, float yaw, float pitch, float distance,
                               bool auto_orbit, double orbit_time) {
  const CameraAngles angles = camera_angles(yaw, pitch, auto_orbit, orbit_time);
  const Mat4 view = look_at(camera_eye(angles, distance), kCameraTarget, {0, 1, 0});
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  return multiply(perspective(kFocal50Degrees, aspect, kNearPlane, kFarPlane), view);
}
