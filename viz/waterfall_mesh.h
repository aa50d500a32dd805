#pragma once
// The spectrum surface and its axis labels: a synthetic Gaussian ridge that follows the
// hit (height and sharpness from its SNR, slope across the rows from its drift rate) on
// top of small moving ripples. Pure computations, recomputed from scratch every frame;
// Waterfall3D::rebuild_mesh uploads the result.
#include "viz/vertex.h"
#include "viz/waterfall_hit.h"

#include <cstdint>
#include <string>
#include <vector>

// 26 rows k (row 0 is "now", at z = 0; row 25 the oldest, at z = -275) by 91 columns j
// (x from -110 to 110); vertex index 91k + j.
inline constexpr int kSurfaceRows = 26;
inline constexpr int kSurfaceColumns = 91;
inline constexpr int kSurfaceVertexCount = kSurfaceRows * kSurfaceColumns;                 // 2,366
inline constexpr int kSurfaceIndexCount = (kSurfaceRows - 1) * (kSurfaceColumns - 1) * 6;  // 13,500
inline constexpr double kSecondsPerRow = 4.296;  // row 25 is 107.4 s old

// A label at a point of the scene; the caller projects pos with Waterfall3D::mvp.
struct AxisLabel {
  Vec3 pos;
  std::string text;
  int align = 0;       // -1: the text ends at pos; 0: centred on it; 1: starts at it
  bool muted = false;  // true: secondary colour; false: accent colour
};

// What the hit (or its absence) makes of the ridge.
struct RidgeShape {
  double strength;       // s: snr / 40 in [0, 1]; 0.15 without a hit
  double base_phase;     // p0: 13.37 per character of top_hit_id; 7 without a hit
  double drift_per_row;  // c: Hz the ridge moves from one row to the next
  double half_span_hz;   // H: the frequency axis runs from -H to +H Hz around freq_mhz
};

RidgeShape ridge_shape(const WaterfallHit& hit, bool has_hit);

// Ridge centre of row k as a fraction of the width, in [0.05, 0.95].
double ridge_centre(const RidgeShape& shape, int row);
// Gaussian width (sigma, as a fraction of the width) and height of the ridge.
double ridge_width(const RidgeShape& shape);
double ridge_amplitude(const RidgeShape& shape);

struct RowColour {
  float r, g, b, a;
};
// Red for row 0 through yellow and green to cyan at row 25; alpha 0.35 at row 0 up to 0.85.
RowColour surface_row_colour(int row);

// The 2,366 surface vertices at animation time `time`.
std::vector<Vertex> build_surface_vertices(const RidgeShape& shape, double time);
// The 13,500 triangle indices: two triangles per grid cell.
std::vector<std::uint32_t> build_surface_indices();
// The ten axis labels: frequency ticks and title, power ticks and title, "now" and the age.
// Without a hit the title and the age say "waiting for work" instead of a centre and a drift.
std::vector<AxisLabel> build_axis_labels(const WaterfallHit& hit, bool has_hit,
                                         const RidgeShape& shape);

struct SurfaceMesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<AxisLabel> labels;
};
// Everything rebuild_mesh computes before it uploads.
SurfaceMesh build_surface_mesh(const WaterfallHit& hit, bool has_hit, double time);
