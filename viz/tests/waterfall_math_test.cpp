// The waterfall's computations that need no GL: labels, ridge, surface, stars, frame lines,
// camera, and the state-setting calls.
#include "viz/camera.h"
#include "viz/rand15.h"
#include "viz/waterfall.h"
#include "viz/waterfall_mesh.h"
#include "viz/waterfall_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

struct ExpectedLabel {
  const char* text;
  float x, y, z;
  int align;
  bool muted;
};

// A wrong count ends the helper before it indexes past the shorter list. The trace counts labels
// from 1, so "label 1" in a failure message is index 0.
void expect_labels(const std::vector<AxisLabel>& labels, const std::vector<ExpectedLabel>& want) {
  ASSERT_EQ(labels.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("label " + std::to_string(i + 1));
    EXPECT_EQ(labels[i].text, want[i].text);
    EXPECT_FLOAT_EQ(labels[i].pos.x, want[i].x);
    EXPECT_FLOAT_EQ(labels[i].pos.y, want[i].y);
    EXPECT_FLOAT_EQ(labels[i].pos.z, want[i].z);
    EXPECT_EQ(labels[i].align, want[i].align);
    EXPECT_EQ(labels[i].muted, want[i].muted);
  }
}

// Fills the fields that the labels and the ridge depend on and leaves ra and dec at their
// defaults. Tests vary drift and SNR, and seldom the frequency or the id.
WaterfallHit hit_with(double drift_rate, double snr, double freq_mhz = 1420.405752,
                      const char* id = "hit-7") {
  WaterfallHit hit;
  hit.source_name = "Kepler-452";
  hit.top_hit_id = id;
  hit.freq_mhz = freq_mhz;
  hit.drift_rate = drift_rate;
  hit.snr = snr;
  return hit;
}

// ---- labels -------------------------------------------------------------------------------

TEST(WaterfallLabels, WithoutAHit) {
  const WaterfallHit none;
  // The idle picture has a fixed axis of 50 Hz to either side. The 50% mark sits halfway between
  // the other two: (-20 + 75.68) / 2 = 27.84.
  expect_labels(build_axis_labels(none, false, ridge_shape(none, false)),
                {{"-50 Hz", -110, -20, 8, 0, true},
                 {"0 Hz", 0, -20, 8, 0, true},
                 {"+50 Hz", 110, -20, 8, 0, true},
                 {"Frequency (+/- Hz; waiting for work)", 0, -20, 26, 0, true},
                 {"0%", -120, -20, 0, -1, true},
                 {"50%", -120, 27.84f, 0, -1, true},
                 {"100%", -120, 75.68f, 0, -1, true},
                 {"Power (relative, by SNR)", -120, 27.84f, -18, 0, true},
                 {"now", -114, -20, 6, 1, false},
                 {"waiting for work", 114, -20, -275, -1, false}});
}

TEST(WaterfallLabels, WithAHitShowItsFrequencyDriftAndSpan) {
  struct Case {
    double drift;
    const char* low;
    const char* high;
    const char* age;
  };
  // One row spans 4.296 s, so the 25 steps to the oldest row make 107.4 s, shown as 107. The half
  // span grows with the size of the drift: 89.3568 Hz at 1 Hz/s and 178.7136 at -2, rounded to 89
  // and 179. At 0.25 it would be only 22.3, so the minimum of 50 applies.
  for (const Case& c : {Case{1.0, "-89 Hz", "+89 Hz", "107s ago (drift 1.0000 Hz/s)"},
                        Case{-2.0, "-179 Hz", "+179 Hz", "107s ago (drift -2.0000 Hz/s)"},
                        Case{0.25, "-50 Hz", "+50 Hz", "107s ago (drift 0.2500 Hz/s)"}}) {
    SCOPED_TRACE(c.drift);
    const WaterfallHit hit = hit_with(c.drift, 25);
    const auto labels = build_axis_labels(hit, true, ridge_shape(hit, true));
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels[0].text, c.low);
    EXPECT_EQ(labels[1].text, "0 Hz");
    EXPECT_EQ(labels[2].text, c.high);
    EXPECT_EQ(labels[3].text, "Frequency (+/- Hz around 1420.405752 MHz)");
    EXPECT_EQ(labels[9].text, c.age);
  }
}

// The flag decides, not the contents: a fully filled hit passed with false must give the same
// texts as an empty one.
TEST(WaterfallLabels, AHitThatIsNotShownCountsAsNone) {
  const WaterfallHit stale = hit_with(3.0, 40);
  const auto labels = build_axis_labels(stale, false, ridge_shape(stale, false));
  EXPECT_EQ(labels[0].text, "-50 Hz");
  EXPECT_EQ(labels[3].text, "Frequency (+/- Hz; waiting for work)");
  EXPECT_EQ(labels[9].text, "waiting for work");
}

TEST(WaterfallLabels, TextsStayWithinTheirFixedBuffers) {
  // Written out in full, 1e70 has 71 digits and cannot fit in 63 characters, so the text has to be
  // cut off.
  const WaterfallHit huge = hit_with(1e30, 40, 1e70);
  const auto labels = build_axis_labels(huge, true, ridge_shape(huge, true));
  EXPECT_LE(labels[0].text.size(), 31u);
  EXPECT_LE(labels[3].text.size(), 63u);
  EXPECT_LE(labels[9].text.size(), 63u);
  // Checks that the cut text still begins correctly, so that an empty or replaced string would not
  // pass for a short one.
  EXPECT_EQ(labels[3].text.rfind("Frequency (+/- Hz around 1000", 0), 0u) << labels[3].text;
}

// ---- ridge --------------------------------------------------------------------------------

TEST(WaterfallRidge, DriftOfOneHzPerSecondWidensTheAxisAndStaysInside) {
  // At 1 Hz/s a row of 4.296 s shifts the ridge by 4.296 Hz.
  const RidgeShape shape = ridge_shape(hit_with(1.0, 25), true);
  EXPECT_NEAR(shape.drift_per_row, 4.296, 1e-12);
  EXPECT_NEAR(shape.half_span_hz, 89.3568, 1e-9);

  for (int k = 0; k < kSurfaceRows; ++k) {
    // Centres are fractions of the width, so these bounds keep the ridge at least 5 % away from
    // both edges.
    const double m = ridge_centre(shape, k);
    EXPECT_GE(m, 0.05) << "row " << k;
    EXPECT_LE(m, 0.95) << "row " << k;
  }
  // A straight line: 12 rows of drift to one side of the middle for "now", 13 to the other
  // for the oldest row.
  EXPECT_NEAR(ridge_centre(shape, 0), 0.5 + 12 * 4.296 / (2 * 89.3568), 1e-12);
  // Thirteen rows of drift are 55.848 Hz on an axis 178.7136 Hz wide, or 0.3125 of it, and 0.5 -
  // 0.3125 = 0.1875.
  EXPECT_NEAR(ridge_centre(shape, 25), 0.1875, 1e-12);
  // Equal steps all the way prove that no row was clamped to the limits, which would bend the line
  // at its ends.
  const double step = ridge_centre(shape, 0) - ridge_centre(shape, 1);
  for (int k = 1; k + 1 < kSurfaceRows; ++k) {
    EXPECT_NEAR(ridge_centre(shape, k) - ridge_centre(shape, k + 1), step, 1e-12);
  }
  // A negative drift mirrors it.
  const RidgeShape mirrored = ridge_shape(hit_with(-1.0, 25), true);
  EXPECT_NEAR(ridge_centre(mirrored, 0), 1 - ridge_centre(shape, 0), 1e-12);
}

TEST(WaterfallRidge, StrengthFollowsSnrWithinItsBounds) {
  struct Case {
    double snr;
    double sigma, amplitude;
  };
  // Width and amplitude run in a straight line between SNR 0 and 40: at 20 they are the midpoints,
  // 0.1 between 0.15 and 0.05, and 29 between 6 and 52. Values beyond either end, -10 and 400,
  // give the same result as the end itself.
  for (const Case& c : {Case{-10, 0.15, 6}, Case{0, 0.15, 6}, Case{20, 0.1, 29}, Case{40, 0.05, 52},
                        Case{400, 0.05, 52}}) {
    SCOPED_TRACE(c.snr);
    const RidgeShape shape = ridge_shape(hit_with(0.5, c.snr), true);
    EXPECT_NEAR(ridge_width(shape), c.sigma, 1e-12);
    EXPECT_NEAR(ridge_amplitude(shape), c.amplitude, 1e-12);
  }
  // Without a hit the shape comes from fixed values, including a small strength, so the idle
  // surface still has a faint ridge that does not drift.
  const RidgeShape none = ridge_shape(WaterfallHit{}, false);
  EXPECT_DOUBLE_EQ(none.strength, 0.15);
  EXPECT_DOUBLE_EQ(none.base_phase, 7.0);
  EXPECT_DOUBLE_EQ(none.drift_per_row, 0.0);
  EXPECT_DOUBLE_EQ(none.half_span_hz, 50.0);
  // The four characters of "abcd" give four times 13.37.
  EXPECT_DOUBLE_EQ(ridge_shape(hit_with(0, 10, 1, "abcd"), true).base_phase, 4 * 13.37);
}

// The highest column of each row, as a fraction of the width.
double peak_of_row(const std::vector<Vertex>& vertices, int row) {
  const auto first = vertices.begin() + row * kSurfaceColumns;
  const auto top = std::max_element(first, first + kSurfaceColumns,
                                    [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
  return static_cast<double>(top - first) / (kSurfaceColumns - 1);
}

TEST(WaterfallSurface, AStrongRidgeRunsAlongTheDriftLine) {
  // SNR 40 gives the tallest and narrowest ridge, so the ripples cannot carry the peak far away.
  for (double drift : {1.0, -0.6, 0.0}) {
    const RidgeShape shape = ridge_shape(hit_with(drift, 40), true);
    for (double time : {0.0, 3.7, 250.0}) {
      const auto vertices = build_surface_vertices(shape, time);
      for (int k = 0; k < kSurfaceRows; ++k) {
        // Allows two columns: the true centre usually falls between columns, and the ripples can
        // move the highest one a little.
        EXPECT_NEAR(peak_of_row(vertices, k), ridge_centre(shape, k), 2.0 / 90)
            << "drift " << drift << " time " << time << " row " << k;
      }
    }
  }
}

TEST(WaterfallSurface, StrongerHitsStandTaller) {
  // Returns the greatest height anywhere on the surface, at one fixed moment so that both hits are
  // compared at the same time value.
  auto tallest = [](double snr) {
    const auto vertices = build_surface_vertices(ridge_shape(hit_with(0.3, snr), true), 1.0);
    return std::max_element(vertices.begin(), vertices.end(),
                            [](const Vertex& a, const Vertex& b) { return a.y < b.y; })
        ->y;
  };
  // Ridge height times 1.6 with a ±5 % pulse, plus at most 4 of ripple.
  EXPECT_LT(tallest(0), 6 * 1.6 * 1.05 + 4);
  // The two limits work out to 14.08 for the weak hit and 75.04 for the strong one, so they are
  // far apart whatever the pulse and ripples do.
  EXPECT_GT(tallest(40), 52 * 1.6 * 0.95 - 4);
}

TEST(WaterfallSurface, GridPositionsColoursAndAlpha) {
  const auto vertices = build_surface_vertices(ridge_shape(WaterfallHit{}, false), 0);
  // 26 rows of 91 columns.
  ASSERT_EQ(vertices.size(), 2366u);
  for (int k = 0; k < kSurfaceRows; ++k) {
    const RowColour colour = surface_row_colour(k);
    for (int j = 0; j < kSurfaceColumns; ++j) {
      const Vertex& v = vertices[k * 91 + j];
      // Columns are 220 / 90, about 2.44, apart and centred on x = 0; rows step back by 11 in z,
      // so row 25 lies at -275.
      ASSERT_NEAR(v.x, (j / 90.0 - 0.5) * 220, 1e-4);
      ASSERT_FLOAT_EQ(v.z, -11.0f * k);
      ASSERT_EQ(v.r, colour.r);
      ASSERT_EQ(v.g, colour.g);
      ASSERT_EQ(v.b, colour.b);
      ASSERT_EQ(v.a, colour.a);
    }
  }
  EXPECT_FLOAT_EQ(vertices[0].x, -110);
  EXPECT_FLOAT_EQ(vertices[90].x, 110);
  EXPECT_FLOAT_EQ(vertices[25 * 91].z, -275);
}

TEST(WaterfallSurface, RowColoursRunFromRedToCyan) {
  struct Case {
    int row;
    float r, g, b, a;
  };
  // Hue advances by 7.2 degrees per row, so row 12 has 86.4 and row 25 has 180. Alpha rises by
  // 0.02 per row from 0.35: row 12 gives 0.35 + 0.24 = 0.59.
  for (const Case& c : {Case{0, 0.955f, 0.145f, 0.145f, 0.35f},      // hue 0: red
                        Case{12, 0.5986f, 0.955f, 0.145f, 0.59f},    // hue 86.4: yellow-green
                        Case{20, 0.145f, 0.955f, 0.469f, 0.75f},     // hue 144: green-cyan
                        Case{25, 0.278f, 0.962f, 0.962f, 0.85f}}) {  // hue 180, lighter
    SCOPED_TRACE(c.row);
    const RowColour colour = surface_row_colour(c.row);
    EXPECT_NEAR(colour.r, c.r, 1e-5);
    EXPECT_NEAR(colour.g, c.g, 1e-5);
    EXPECT_NEAR(colour.b, c.b, 1e-5);
    EXPECT_NEAR(colour.a, c.a, 1e-6);
  }
}

TEST(WaterfallSurface, TheRipplesMoveWithTimeAndNothingElse) {
  const RidgeShape shape = ridge_shape(hit_with(0.4, 12), true);
  const auto a = build_surface_vertices(shape, 5.0);
  const auto b = build_surface_vertices(shape, 5.0);
  const auto later = build_surface_vertices(shape, 5.5);
  int moved = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Exact comparison: the same shape and time must give identical heights, with no hidden state
    // or randomness between calls.
    ASSERT_EQ(a[i].y, b[i].y);
    moved += a[i].y != later[i].y;
  }
  // Not all 2366 vertices are required to move, since a height can happen to come out equal at
  // both times.
  EXPECT_GT(moved, 2000);
}

TEST(WaterfallSurface, IndicesCoverEveryCellWithTwoTriangles) {
  const auto indices = build_surface_indices();
  // 25 by 90 cells with two triangles of three indices each.
  ASSERT_EQ(indices.size(), 13500u);
  const std::vector<std::uint32_t> first(indices.begin(), indices.begin() + 6);
  // The two triangles share the diagonal from 1 to 91, and 92 is the corner opposite vertex 0.
  EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 91, 91, 1, 92}));
  const std::vector<std::uint32_t> last(indices.end() - 6, indices.end());
  // The last cell starts in row 24, column 89: 24 * 91 + 89 = 2273. Its far corner is 2273 + 92 =
  // 2365, the last vertex.
  EXPECT_EQ(last, (std::vector<std::uint32_t>{2273, 2274, 2364, 2364, 2274, 2365}));
  for (size_t cell = 0; cell < indices.size() / 6; ++cell) {
    const std::uint32_t i = indices[cell * 6];
    // A row has 91 vertices but only 90 cells, so the last vertex of a row starts none: cell 89
    // begins at vertex 89, cell 90 at vertex 91.
    ASSERT_EQ(i, (cell / 90) * 91 + cell % 90) << "cell " << cell;
    // The sixth index is the largest of its cell, so checking it alone covers the other five.
    ASSERT_LT(indices[cell * 6 + 5], 2366u);
  }
}

TEST(WaterfallSurface, MeshBundlesVerticesIndicesAndLabels) {
  const SurfaceMesh mesh = build_surface_mesh(hit_with(1.0, 30), true, 2.0);
  EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(kSurfaceVertexCount));
  EXPECT_EQ(mesh.indices.size(), static_cast<size_t>(kSurfaceIndexCount));
  ASSERT_EQ(mesh.labels.size(), 10u);
  EXPECT_EQ(mesh.labels[0].text, "-89 Hz");
}

// ---- static geometry ----------------------------------------------------------------------

TEST(WaterfallStars, TheGeneratorIsTheSameEverywhere) {
  Rand15 random(1337);
  // Pins the sequence as literal numbers: a changed generator would move every star, yet two calls
  // within one run would still agree with each other.
  const int expected[] = {4404, 25954, 17763, 29679, 4113, 18955, 8176, 17911};
  for (int value : expected) EXPECT_EQ(random.next(), value);

  Rand15 range(0);
  for (int i = 0; i < 100000; ++i) {
    const int value = range.next();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
}

TEST(WaterfallStars, SameSkyOnEveryStartOnAFlattenedShell) {
  const auto stars = build_starfield();
  const auto again = build_starfield();
  ASSERT_EQ(stars.size(), 500u);
  ASSERT_EQ(again.size(), 500u);
  for (size_t i = 0; i < stars.size(); ++i) {
    // Compares bytes, so even a difference in the last bit of a float counts.
    ASSERT_EQ(std::memcmp(&stars[i], &again[i], sizeof(Vertex)), 0) << "star " << i;
  }
  for (const Vertex& s : stars) {
    // Undoes the flattening before measuring: the shell is centred at (0, 100, -400) and squeezed
    // to 0.6 in y. After that the distance must lie between 900 and 1500.
    const double dy = (s.y - 100) / 0.6;
    const double radius = std::sqrt(s.x * s.x + dy * dy + (s.z + 400.0) * (s.z + 400.0));
    EXPECT_GE(radius, 900 - 0.01);
    EXPECT_LE(radius, 1500 + 0.01);
    EXPECT_GE(s.r, 0.35f - 1e-6f);
    EXPECT_LE(s.r, 1.0f + 1e-6f);
    EXPECT_EQ(s.g, s.r);
    // Blue is lifted slightly above red and green: at the dimmest, 0.35, it is 0.3825, and at full
    // brightness all three are 1.
    EXPECT_FLOAT_EQ(s.b, 0.95f * s.r + 0.05f);
    EXPECT_EQ(s.a, 1.0f);
  }
  // The first star from the generator's first four draws.
  const float theta = 4404 / 32767.0f * 6.2831855f;
  // The draws are used in the order angle, height, distance, brightness, so swapping two of them
  // changes the whole sky. Taking acos of an evenly spread value distributes stars evenly over the
  // sphere; an evenly spread phi would crowd them at the poles.
  const float phi = std::acos(1.0f - 2.0f * (25954 / 32767.0f));
  const float radius = 17763 / 32767.0f * 600.0f + 900.0f;
  EXPECT_FLOAT_EQ(stars[0].x, std::cos(theta) * std::sin(phi) * radius);
  EXPECT_FLOAT_EQ(stars[0].r, 29679 / 32767.0f * 0.65f + 0.35f);
}

TEST(WaterfallFrame, SeventySixVerticesOfGridAndBox) {
  const auto lines = build_frame_lines();
  // Thirteen floor lines along the depth and thirteen across make 52 vertices. The box adds 24:
  // four edges each for bottom, top and uprights, two vertices per edge.
  ASSERT_EQ(lines.size(), 76u);
  auto at = [&](int i) { return Vec3{lines[i].x, lines[i].y, lines[i].z}; };
  auto expect_at = [&](int i, Vec3 want) {
    EXPECT_FLOAT_EQ(at(i).x, want.x) << "vertex " << i;
    EXPECT_FLOAT_EQ(at(i).y, want.y) << "vertex " << i;
    EXPECT_FLOAT_EQ(at(i).z, want.z) << "vertex " << i;
  };
  expect_at(0, {-110, -20, 0});  // first floor line along the depth
  expect_at(1, {-110, -20, -275});
  expect_at(4, {-73.333336f, -20, 0});
  expect_at(12, {0, -20, 0});
  expect_at(24, {110, -20, 0});   // the last one
  expect_at(26, {-110, -20, 0});  // first floor line across
  expect_at(27, {110, -20, 0});
  expect_at(50, {-110, -20, -275});  // the back one
  expect_at(52, {-110, -20, 0});     // bottom rectangle
  expect_at(53, {110, -20, 0});
  expect_at(59, {-110, -20, 0});  // ...back to its start
  expect_at(60, {-110, 90, 0});   // top rectangle
  expect_at(68, {-110, -20, 0});  // vertical edges
  expect_at(69, {-110, 90, 0});
  expect_at(74, {-110, -20, -275});
  expect_at(75, {-110, 90, -275});

  for (int i = 0; i < 76; ++i) {
    // The first 52 vertices belong to the floor grid and the rest to the box, so the colour has to
    // change exactly here.
    const bool grid = i < 52;
    EXPECT_FLOAT_EQ(lines[i].r, grid ? 0.15f : 0.25f) << i;
    EXPECT_FLOAT_EQ(lines[i].g, grid ? 0.2f : 0.55f) << i;
    EXPECT_FLOAT_EQ(lines[i].b, grid ? 0.28f : 0.65f) << i;
    EXPECT_FLOAT_EQ(lines[i].a, grid ? 0.5f : 0.35f) << i;
  }
}

// ---- camera -------------------------------------------------------------------------------

ClipPoint project(const Mat4& m, Vec3 p) {
  // Divides by w to get screen coordinates from -1 to 1, but passes w itself on, because the tests
  // read it as the depth in front of the camera. The point must not lie in the plane of the eye,
  // where w is 0.
  const ClipPoint c = transform_point(m, p);
  return {c.x / c.w, c.y / c.w, c.z / c.w, c.w};
}

TEST(WaterfallCamera, LooksAtTheMiddleOfTheBoxFromItsDistance) {
  struct Case {
    int width, height;
    float yaw, pitch, distance;
  };
  for (const Case& c : {Case{800, 600, 0, 0, 300}, Case{1280, 800, 0.8f, 0.5f, 260},
                        Case{64, 64, -2.5f, 1.4f, 80}, Case{300, 900, 3.0f, 0.05f, 700}}) {
    const Mat4 m =
        waterfall_view_projection(c.width, c.height, c.yaw, c.pitch, c.distance, false, 0);
    const ClipPoint centre = project(m, kCameraTarget);
    EXPECT_NEAR(centre.x, 0, 1e-5);
    EXPECT_NEAR(centre.y, 0, 1e-5);
    const Vec3 eye = camera_eye(camera_angles(c.yaw, c.pitch, false, 0), c.distance);
    const float dx = eye.x, dy = eye.y, dz = eye.z - kCameraTarget.z;
    // For a perspective matrix w is the distance along the view direction. The target lies on that
    // axis, so w equals the full distance from the eye; dx and dy need no subtraction because the
    // target is at x = 0, y = 0.
    EXPECT_NEAR(centre.w, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3);
    // The eye is raised by 40 on top of the orbit, so even at pitch 0 it looks slightly down.
    EXPECT_NEAR(eye.y, std::sin(c.pitch) * c.distance + 40, 1e-3);
  }
}

TEST(WaterfallCamera, RightIsRightUpIsUpAndAspectScalesAcross) {
  const Mat4 square = waterfall_view_projection(600, 600, 0, 0, 300, false, 0);
  const Mat4 wide = waterfall_view_projection(1200, 600, 0, 0, 300, false, 0);
  const Vec3 right{20, 0, -137.5f};
  const Vec3 above{0, 20, -137.5f};
  EXPECT_GT(project(square, right).x, 0.05f);
  EXPECT_GT(project(square, above).y, 0.05f);
  // The vertical field of view is fixed: doubling the aspect ratio halves x and leaves y alone.
  EXPECT_NEAR(project(wide, right).x, project(square, right).x / 2, 1e-5);
  EXPECT_NEAR(project(wide, above).y, project(square, above).y, 1e-5);
  // From yaw 0 the front row (z = 0) is nearer than the back row (z = -275).
  EXPECT_LT(project(square, {0, 0, 0}).w, project(square, {0, 0, -275}).w);
}

TEST(WaterfallCamera, DepthRunsFromNearToFarPlane) {
  const Mat4 m = waterfall_view_projection(640, 480, 0, 0, 300, false, 0);
  const Vec3 eye = camera_eye(camera_angles(0, 0, false, 0), 300);
  // The view direction from this eye is straight down -z (pitch 0 lifts the eye by 40, so
  // aim at the eye's own height to stay on the axis only in depth).
  const Vec3 forward_unit = [&] {
    const float dx = kCameraTarget.x - eye.x, dy = kCameraTarget.y - eye.y,
                dz = kCameraTarget.z - eye.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / length, dy / length, dz / length};
  }();
  auto along = [&](float d) {
    return Vec3{eye.x + forward_unit.x * d, eye.y + forward_unit.y * d, eye.z + forward_unit.z * d};
  };
  // The near plane at 1 maps to -1 and the far plane at 2000 to 1, the range GL clips to.
  EXPECT_NEAR(project(m, along(1)).z, -1, 1e-4);
  EXPECT_NEAR(project(m, along(2000)).z, 1, 1e-3);

  const Mat4 projection = perspective(2.1445069f, 640 / 480.0f, 1, 2000);
  EXPECT_FLOAT_EQ(projection[11], -1);
  // Element 5 is the cotangent of half the vertical angle; 2.1445069 is 1 / tan(25°), a field of
  // view of 50 degrees.
  EXPECT_NEAR(projection[5] * std::tan(25 * std::numbers::pi / 180), 1.0, 1e-6);
  EXPECT_NEAR(projection[0] * 640 / 480.0f, projection[5], 1e-5);
}

TEST(WaterfallCamera, AutoOrbitIgnoresYawAndPitchAndTurnsWithTime) {
  const Mat4 a = waterfall_view_projection(800, 600, 0, 0, 300, true, 12.5);
  const Mat4 b = waterfall_view_projection(800, 600, 2.2f, 1.3f, 300, true, 12.5);
  // Exact equality holds only if yaw and pitch do not enter the calculation at all in this mode.
  EXPECT_EQ(a, b);

  // The orbit turns by 0.15 radians per second, so 10 s give 1.5. The yaw and pitch of 9 are
  // deliberately far off and must leave no trace; the pitch is fixed at 0.55, whose cosine and
  // sine are expected below.
  const CameraAngles angles = camera_angles(9, 9, true, 10.0);
  EXPECT_FLOAT_EQ(angles.yaw, 1.5f);
  EXPECT_EQ(angles.cos_pitch, 0.8525245f);
  EXPECT_EQ(angles.sin_pitch, 0.5226873f);
  EXPECT_NEAR(camera_eye(angles, 300).y, 0.5226873f * 300 + 40, 1e-3);
  // A full turn brings the camera back; the yaw stays below 2π however long it runs.
  const double turn = 2 * std::numbers::pi / 0.15;
  EXPECT_NEAR(camera_angles(0, 0, true, 10.0 + turn).yaw, 1.5f, 1e-4);
  // Here 1e6 s are 150000 radians. Left unreduced, a float that large moves in steps of about
  // 0.016, and the orbit would visibly jerk.
  const float late = camera_angles(0, 0, true, 1e6).yaw;
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 2 * std::numbers::pi);

  // Distance still counts.
  EXPECT_NE(a, waterfall_view_projection(800, 600, 0, 0, 500, true, 12.5));
}

// ---- state --------------------------------------------------------------------------------

TEST(Waterfall3DState, StartsEmptyAndUpdateAdvancesTimeFasterThanTheClock) {
  Waterfall3D waterfall;
  EXPECT_EQ(waterfall.hit_counter, ~std::uint64_t{0});
  EXPECT_FALSE(waterfall.has_hit);
  EXPECT_FALSE(waterfall.initialised);
  EXPECT_EQ(waterfall.mvp, identity_matrix());
  EXPECT_EQ(waterfall.time, 0.0);
  // GL reports -1 for a uniform it cannot find and ignores writes to that location.
  EXPECT_EQ(waterfall.loc_mvp, -1);

  waterfall.update(1.0);
  EXPECT_EQ(waterfall.time, 1.8333);
  waterfall.update(0.05);
  // Time adds up over calls, scaled by 1.8333, so the small second step comes on top of the first.
  EXPECT_DOUBLE_EQ(waterfall.time, 1.8333 + 0.05 * 1.8333);
}

// A record shaped like the miner's hit: set_hit takes it as it is.
struct MinerHitRecord {
  std::string source_name, top_hit_id;
  double freq_mhz, drift_rate, snr, ra, dec;
};

TEST(Waterfall3DState, SetHitCopiesTheHitTheCounterAndTheFlag) {
  Waterfall3D waterfall;
  // All seven values differ, so two fields copied crosswise would be noticed.
  const MinerHitRecord record{"src", "id-42", 1420.4, -0.75, 18.5, 12.25, -33.5};
  waterfall.set_hit(record, 7, true);
  EXPECT_EQ(waterfall.hit.source_name, "src");
  EXPECT_EQ(waterfall.hit.top_hit_id, "id-42");
  EXPECT_EQ(waterfall.hit.freq_mhz, 1420.4);
  EXPECT_EQ(waterfall.hit.drift_rate, -0.75);
  EXPECT_EQ(waterfall.hit.snr, 18.5);
  EXPECT_EQ(waterfall.hit.ra, 12.25);
  EXPECT_EQ(waterfall.hit.dec, -33.5);
  EXPECT_EQ(waterfall.hit_counter, 7u);
  EXPECT_TRUE(waterfall.has_hit);

  // The hit and the counter are stored even when the flag is false, so an old id does not linger
  // once the hit is withdrawn.
  waterfall.set_hit(WaterfallHit{}, 8, false);
  EXPECT_EQ(waterfall.hit.top_hit_id, "");
  EXPECT_EQ(waterfall.hit_counter, 8u);
  EXPECT_FALSE(waterfall.has_hit);
}

TEST(Waterfall3DState, NothingHappensBeforeInit) {
  Waterfall3D waterfall;  // no GL table is loaded in this test: any GL call would crash
  waterfall.render(800, 600, 0, 0, 300, true, 1.0);
  // Calling shutdown without init, and then again, must both be harmless.
  waterfall.shutdown();
  waterfall.shutdown();
  EXPECT_TRUE(waterfall.labels.empty());
  // Still 0, so render returned before it built a mesh, and the camera matrix is untouched as
  // well.
  EXPECT_EQ(waterfall.index_count, 0);
  EXPECT_EQ(waterfall.mvp, identity_matrix());
}

}  // namespace
