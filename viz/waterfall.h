#pragma once
// The animated 3D spectrum waterfall: a coloured height surface (frequency across, time into
// the depth) with a ridge that follows the miner's candidate hit, inside a wireframe box over
// a floor grid, against a star field, with axis labels. Every call except construction,
// set_hit, update and destruction needs the thread's current 3.3 core context and the loaded
// gl3/gl11 tables.
#include "gl/gl3.h"
#include "viz/camera.h"
#include "viz/waterfall_hit.h"
#include "viz/waterfall_mesh.h"

#include <concepts>
#include <cstdint>
#include <vector>

struct Waterfall3D {
  Waterfall3D() = default;
  // Frees the labels and texts only; never touches GL. A runner that deletes its own context
  // calls shutdown first.
  ~Waterfall3D() = default;
  Waterfall3D(const Waterfall3D&) = delete;
  Waterfall3D& operator=(const Waterfall3D&) = delete;

  // Compiles and links the shaders and builds the mesh objects, the 76 frame-line vertices
  // and the 500 stars. False when a shader does not compile or the program does not link
  // (the reason goes to standard error); it may be called again after a failure.
  bool init();
  // A compiled shader, or 0 after writing "waterfall shader compile error: <log>" to stderr.
  GLuint compile_shader(GLenum type, const char* source);
  // Uploads the star field; called by init.
  void init_starfield();

  // Copies the hit to show (has_hit false: the scene without a hit) and the caller's counter.
  void set_hit(const WaterfallHit& new_hit, std::uint64_t new_hit_counter, bool new_has_hit);
  // The same from any record with the hit's seven fields (the miner's own hit record).
  template <typename Hit>
  requires(!std::same_as<Hit, WaterfallHit>) void set_hit(const Hit& new_hit,
                                                          std::uint64_t new_hit_counter,
                                                          bool new_has_hit) {
    set_hit(waterfall_hit_from(new_hit), new_hit_counter, new_has_hit);
  }
  // Advances the animation: time += dt × 1.8333.
  void update(double dt);
  // Deletes the GL objects if initialised; otherwise does nothing.
  void shutdown();

  // Recomputes the surface and the labels and uploads the surface; called by render.
  void rebuild_mesh();
  // Draws one frame into the bound framebuffer (viewport set and cleared by the caller):
  // stars, grid and box, the translucent surface, then opaque row lines. Nothing happens
  // before init or for a size of 0 or less. With auto_orbit the camera circles on its own
  // (orbit_time in seconds) and yaw and pitch are ignored; distance is used either way.
  void render(int width, int height, float yaw, float pitch, float distance, bool auto_orbit,
              double orbit_time);

  GLuint program = 0;
  GLuint mesh_vao = 0, mesh_vbo = 0, mesh_ebo = 0;
  GLuint grid_vao = 0, grid_vbo = 0;
  GLint grid_vertex_count = 0;
  GLuint star_vao = 0, star_vbo = 0;
  GLint star_count = 0;
  GLint loc_mvp = -1, loc_alpha_override = -1, loc_point_size = -1;
  WaterfallHit hit;
  bool has_hit = false;
  std::uint64_t hit_counter = ~std::uint64_t{0};  // kept for the caller, not drawn
  double time = 0;
  GLsizei index_count = 0;
  bool initialised = false;
  Mat4 mvp = identity_matrix();   // projection × view of the last render, column-major
  std::vector<AxisLabel> labels;  // rebuilt with the mesh
};
