/*
 * Computes the geometry, colours and label texts of the surface without calling GL.
 * build_surface_mesh reduces the hit to one RidgeShape and hands it to both the vertex and the
 * label builder, so the ridge and the Hz axis share a scale. Vertices are stored row by row, and
 * the index builder relies on that order. Nothing is kept between calls: the same hit, flag and
 * time give the same mesh.
 */
#include "viz/waterfall_mesh.h"

#include "viz/waterfall_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Gives a low, broad ridge: amplitude 46 * 0.15 + 6 = 12.9 and width 0.85 * 0.1 + 0.05 = 0.135.
constexpr double kNoHitStrength = 0.15;
constexpr double kNoHitPhase = 7.0;
// Also keeps the divisor in ridge_centre above zero when the drift is 0.
constexpr double kMinHalfSpanHz = 50.0;
constexpr double kLabelAgeSeconds = 107.4;

// The row a row's ridge centre is measured from: row 0 lies 12 rows of drift to one side
// of it, row 25 thirteen rows to the other.
constexpr int kMiddleAge = 13;

// N counts the terminating zero; longer text is cut off. The arguments must match the pattern's
// conversions, as with printf.
template <size_t N, typename... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[N];
  std::snprintf(buffer, N, pattern, args...);
  return buffer;
}

}  // namespace

// Strength grows linearly up to an snr of 40, so 20 gives 0.5. The half span is 1.6 times the
// larger drift, that of 13 rows, which leaves room beside the ridge at both ends.
RidgeShape ridge_shape(const WaterfallHit& hit, bool has_hit) {
  if (!has_hit) return {kNoHitStrength, kNoHitPhase, 0.0, kMinHalfSpanHz};
  const double c = hit.drift_rate * kSecondsPerRow;
  const double widest_drift = std::max(std::abs(12 * c), std::abs(13 * c));
  return {std::clamp(hit.snr / 40.0, 0.0, 1.0), static_cast<double>(hit.top_hit_id.size()) * 13.37,
          c, std::max(1.6 * widest_drift, kMinHalfSpanHz)};
}

// Returns a fraction of the surface width, 0.5 being the middle. When a positive drift sets the
// span, row 25 lies at 0.5 - 13 / 41.6 = 0.1875 and row 0 at 0.5 + 12 / 41.6, about 0.79. A
// negative drift mirrors this.
double ridge_centre(const RidgeShape& shape, int row) {
  const int age = kSurfaceRows - 1 - row;
  const double m = (age - kMiddleAge) * shape.drift_per_row / (2 * shape.half_span_hz) + 0.5;
  return std::clamp(m, 0.05, 0.95);
}

// Runs from 0.15 at strength 0 down to 0.05 at strength 1. It never reaches 0, which matters
// because the bell curve divides by its square.
double ridge_width(const RidgeShape& shape) { return (1 - shape.strength) * 0.1 + 0.05; }

double ridge_amplitude(const RidgeShape& shape) { return 46 * shape.strength + 6; }

// Converts hue, saturation 0.9 and lightness to RGB, with hue going from 0 at row 0 to 180 at row
// 25. Row 0 has chroma 0.81 and offset 0.145, which gives (0.955, 0.145, 0.145).
RowColour surface_row_colour(int row) {
  const double hue = row / 25.0 * 180.0;
  const double lightness = row == kSurfaceRows - 1 ? 0.62 : 0.55;
  const double chroma = (1 - std::abs(2 * lightness - 1)) * 0.9;
  const double x = chroma * (1 - std::abs(std::fmod(hue / 60.0, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue / 60.0)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  const double m = lightness - chroma / 2;
  const int age = kSurfaceRows - 1 - row;
  // Alpha rises from 0.35 at row 0 to 0.85 at row 25.
  const float alpha = 0.85f - (static_cast<float>(age) / 25.0f) * 0.5f;
  return {static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m), alpha};
}

std::vector<Vertex> build_surface_vertices(const RidgeShape& shape, double time) {
  std::vector<Vertex> vertices;
  vertices.reserve(kSurfaceVertexCount);
  const double sigma = ridge_width(shape);
  const double amplitude = ridge_amplitude(shape);
  const double t = time;
  for (int k = 0; k < kSurfaceRows; ++k) {
    const int age = kSurfaceRows - 1 - k;
    const double centre = ridge_centre(shape, k);
    const RowColour colour = surface_row_colour(k);
    // Each row is shifted by 0.6 radians from its neighbour, so the ripples don't line up from row
    // to row.
    const double phase = 0.6 * age + shape.base_phase;
    const double pulse = 0.05 * std::sin(0.5 * t + phase) + 1;  // the same for the whole row
    const float z = -11.0f * static_cast<float>(k);
    for (int j = 0; j < kSurfaceColumns; ++j) {
      const double u = j / 90.0;
      const double d = u - centre;
      // A bell curve around the row's centre, with u and sigma both measured as fractions of the
      // width. The pulse varies its height by 5 percent either way.
      const double ridge = pulse * amplitude * std::exp(-(d * d) / (2 * sigma * sigma));
      const double ripple =
          (0.5 * std::sin(37 * u + phase + t) + 0.5 * std::sin(91 * u + 1.7 * phase - 0.7 * t)) *
          2.5;
      // The ripple adds at most 2.5 * 1.6 = 4 either way, so with strength 1 the peak stays below
      // 52 * 1.05 * 1.6 + 4 = 91.36.
      const double y = (ridge + ripple) * 1.6;
      vertices.push_back({static_cast<float>((u - 0.5) * 220), static_cast<float>(y), z, colour.r,
                          colour.g, colour.b, colour.a});
    }
  }
  return vertices;
}

std::vector<std::uint32_t> build_surface_indices() {
  std::vector<std::uint32_t> indices;
  indices.reserve(kSurfaceIndexCount);
  // Both loops stop one short of the edge, because each cell also uses the next row and column.
  // Adding 1 on the left avoids subtracting from an unsigned value.
  for (std::uint32_t k = 0; k + 1 < kSurfaceRows; ++k) {
    for (std::uint32_t j = 0; j + 1 < kSurfaceColumns; ++j) {
      const std::uint32_t i = kSurfaceColumns * k + j;
      const std::uint32_t below = i + kSurfaceColumns;
      // Two triangles that share the edge from i + 1 to below. With 91 columns the first cell
      // gives 0, 1, 91 and 91, 1, 92.
      indices.insert(indices.end(), {i, i + 1, below, below, i + 1, below + 1});
    }
  }
  return indices;
}

// The order of the labels is relied on: the render test reads the left end of the axis at index 0
// and the frequency title at index 3.
std::vector<AxisLabel> build_axis_labels(const WaterfallHit& hit, bool has_hit,
                                         const RidgeShape& shape) {
  const float w = kSceneHalfWidth;

  std::vector<AxisLabel> labels;
  labels.reserve(10);
  for (float v : {0.0f, 0.5f, 1.0f}) {
    const double hz = (2 * v - 1) * shape.half_span_hz;
    // printf writes a minus sign by itself but no plus, so the plus is added for values above
    // zero; the middle reads "0 Hz".
    labels.push_back({{(v - 0.5f) * 2 * w, kFloorY, 8},
                      format<32>("%s%.0f Hz", hz > 0 ? "+" : "", hz),
                      0,
                      true});
  }
  // Without a hit there is no frequency to centre on and no past to date: the two titles say so
  // rather than show a centre of 0 MHz and an age of nothing.
  labels.push_back({{0, kFloorY, 26},
                    has_hit ? format<64>("Frequency (+/- Hz around %.6f MHz)", hit.freq_mhz)
                            : std::string("Frequency (+/- Hz; waiting for work)"),
                    0,
                    true});
  for (float v : {0.0f, 0.5f, 1.0f}) {
    // The heights are -20, 27.84 and 75.68; the power title below sits level with the 50% mark.
    labels.push_back({{-120, v * 95.68f - 20, 0}, format<16>("%.0f%%", v * 100.0), -1, true});
  }
  // Built in place: a braced temporary made from a literal trips GCC 12's -Warray-bounds (a false
  // report) once more of the standard library is inlined here.
  labels.emplace_back(Vec3{-120, 27.84f, -18}, "Power (relative, by SNR)", 0, true);
  labels.emplace_back(Vec3{-114, kFloorY, 6}, "now", 1, false);
  labels.push_back(
      {{114, kFloorY, -kSceneDepth},
       has_hit ? format<64>("%.0fs ago (drift %.4f Hz/s)", kLabelAgeSeconds, hit.drift_rate)
               : std::string("waiting for work"),
       -1,
       false});
  return labels;
}

SurfaceMesh build_surface_mesh(const WaterfallHit& hit, bool has_hit, double time) {
  // Computed once and passed on, so the labels describe the same span that placed the ridge.
  const RidgeShape shape = ridge_shape(hit, has_hit);
  return {build_surface_vertices(shape, time), build_surface_indices(),
          build_axis_labels(hit, has_hit, shape)};
}
