/*
 * Draws a spectrum surface, its frame lines and a star field with OpenGL, from vertices that the
 * scene and mesh builders compute. init makes the program, the static line and star buffers and a
 * surface buffer without data; render does nothing until that has succeeded. After that, set_hit
 * and update merely store values, and the next render turns them into a new mesh, uploads it and
 * draws. shutdown releases the GL objects but keeps the hit and the time, so a later init carries
 * on with the same scene.
 */
#include "viz/waterfall.h"

#include "gl/gl11.h"
#include "viz/waterfall_scene.h"
#include "viz/waterfall_shaders.h"

#include <cstddef>
#include <cstdio>

namespace {

constexpr double kAnimationSpeed = 1.8333;
constexpr float kStarPointSize = 1.6f;
constexpr float kKeepVertexAlpha = -1.0f;
constexpr float kOpaque = 1.0f;

// Attribute 0: position, 3 floats at offset 0; attribute 1: colour, 4 floats at offset 12.
void describe_vertex_layout() {
  // Each pointer call records the buffer bound to GL_ARRAY_BUFFER in the bound vertex array, so
  // callers bind both before coming here.
  gl3::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<void*>(offsetof(Vertex, x)));
  gl3::EnableVertexAttribArray(0);
  gl3::VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<void*>(offsetof(Vertex, r)));
  gl3::EnableVertexAttribArray(1);
}

// A vertex array over one static vertex buffer holding `vertices`.
void upload_static_vertices(const std::vector<Vertex>& vertices, GLuint& vao, GLuint& vbo) {
  gl3::GenVertexArrays(1, &vao);
  gl3::GenBuffers(1, &vbo);
  gl3::BindVertexArray(vao);
  gl3::BindBuffer(GL_ARRAY_BUFFER, vbo);
  gl3::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                  vertices.data(), GL_STATIC_DRAW);
  describe_vertex_layout();
  // The vertex array has recorded its buffer by now, so releasing both bindings loses nothing and
  // keeps later calls from changing them.
  gl3::BindVertexArray(0);
  gl3::BindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

GLuint Waterfall3D::compile_shader(GLenum type, const char* source) {
  const GLuint shader = gl3::CreateShader(type);
  // The null length array tells GL that the source ends at its zero byte.
  gl3::ShaderSource(shader, 1, &source, nullptr);
  gl3::CompileShader(shader);
  GLint compiled = GL_FALSE;
  gl3::GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;

  // A longer driver log is cut to fit, with its terminating zero included in the 1024 bytes.
  char log[1024] = {};
  gl3::GetShaderInfoLog(shader, sizeof log, nullptr, log);
  std::fprintf(stderr, "waterfall shader compile error: %s\n", log);
  // The caller gets 0 rather than the name, so this is the last chance to delete the shader.
  gl3::DeleteShader(shader);
  return 0;
}

bool Waterfall3D::init() {
  const GLuint vertex_shader = compile_shader(GL_VERTEX_SHADER, kWaterfallVertexShader);
  const GLuint fragment_shader = compile_shader(GL_FRAGMENT_SHADER, kWaterfallFragmentShader);
  // Checked after both compiles, so that a single attempt reports the errors of both shaders.
  if (vertex_shader == 0 || fragment_shader == 0) {
    // The one that did compile goes too: the dashboard retries every frame.
    if (vertex_shader != 0) gl3::DeleteShader(vertex_shader);
    if (fragment_shader != 0) gl3::DeleteShader(fragment_shader);
    return false;
  }

  program = gl3::CreateProgram();
  gl3::AttachShader(program, vertex_shader);
  gl3::AttachShader(program, fragment_shader);
  gl3::LinkProgram(program);
  GLint linked = GL_FALSE;
  gl3::GetProgramiv(program, GL_LINK_STATUS, &linked);
  // A linked program no longer needs its shader objects. GL keeps a deleted shader alive while it
  // is attached, so detaching lets both go now, whether or not the link worked.
  gl3::DetachShader(program, vertex_shader);
  gl3::DetachShader(program, fragment_shader);
  gl3::DeleteShader(vertex_shader);
  gl3::DeleteShader(fragment_shader);
  if (!linked) {
    char log[1024] = {};
    gl3::GetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "waterfall program link error: %s\n", log);
    // The dashboard tries again every frame; each try would otherwise leave a program behind.
    gl3::DeleteProgram(program);
    program = 0;
    return false;
  }

  loc_mvp = gl3::GetUniformLocation(program, "uMVP");
  loc_alpha_override = gl3::GetUniformLocation(program, "uAlphaOverride");
  loc_point_size = gl3::GetUniformLocation(program, "uPointSize");

  // The surface: its vertex array remembers the index buffer; data comes every frame.
  gl3::GenVertexArrays(1, &mesh_vao);
  gl3::GenBuffers(1, &mesh_vbo);
  gl3::GenBuffers(1, &mesh_ebo);
  gl3::BindVertexArray(mesh_vao);
  gl3::BindBuffer(GL_ARRAY_BUFFER, mesh_vbo);
  gl3::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_ebo);
  // Works before the buffer has data: the layout stores the buffer's name, stride and offsets.
  // rebuild_mesh can therefore replace the contents without describing them again.
  describe_vertex_layout();
  // The vertex array is released first. Unbinding the index buffer while it was still bound would
  // remove that buffer from it.
  gl3::BindVertexArray(0);
  gl3::BindBuffer(GL_ARRAY_BUFFER, 0);

  const std::vector<Vertex> lines = build_frame_lines();
  upload_static_vertices(lines, grid_vao, grid_vbo);
  grid_vertex_count = static_cast<GLint>(lines.size());

  init_starfield();
  // Set last, so after a failed attempt render and shutdown both still see an uninitialised
  // waterfall.
  initialised = true;
  return true;
}

void Waterfall3D::init_starfield() {
  const std::vector<Vertex> stars = build_starfield();
  upload_static_vertices(stars, star_vao, star_vbo);
  star_count = static_cast<GLint>(stars.size());
}

// Touches no GL state; the new hit shows up when the next render rebuilds the mesh.
void Waterfall3D::set_hit(const WaterfallHit& new_hit, std::uint64_t new_hit_counter,
                          bool new_has_hit) {
  hit = new_hit;
  hit_counter = new_hit_counter;
  has_hit = new_has_hit;
}

void Waterfall3D::update(double dt) { time += dt * kAnimationSpeed; }

void Waterfall3D::shutdown() {
  // Makes repeated calls harmless and covers a waterfall whose init never succeeded. The stored
  // names aren't zeroed, so the flag is what tells whether they are valid.
  if (!initialised) return;
  gl3::DeleteBuffers(1, &mesh_vbo);
  gl3::DeleteBuffers(1, &mesh_ebo);
  gl3::DeleteVertexArrays(1, &mesh_vao);
  gl3::DeleteBuffers(1, &grid_vbo);
  gl3::DeleteVertexArrays(1, &grid_vao);
  gl3::DeleteBuffers(1, &star_vbo);
  gl3::DeleteVertexArrays(1, &star_vao);
  gl3::DeleteProgram(program);
  initialised = false;
}

void Waterfall3D::rebuild_mesh() {
  SurfaceMesh mesh = build_surface_mesh(hit, has_hit, time);
  // Binding the vertex array also brings back mesh_ebo as the index buffer, which is where the
  // GL_ELEMENT_ARRAY_BUFFER upload below goes.
  gl3::BindVertexArray(mesh_vao);
  gl3::BindBuffer(GL_ARRAY_BUFFER, mesh_vbo);
  gl3::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                  mesh.vertices.data(), GL_DYNAMIC_DRAW);
  gl3::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                  static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                  mesh.indices.data(), GL_DYNAMIC_DRAW);
  gl3::BindVertexArray(0);
  gl3::BindBuffer(GL_ARRAY_BUFFER, 0);
  // render passes this count to DrawElements, so it has to change together with the uploaded
  // indices.
  index_count = static_cast<GLsizei>(mesh.indices.size());
  labels = std::move(mesh.labels);
}

void Waterfall3D::render(int width, int height, float yaw, float pitch, float distance,
                         bool auto_orbit, double orbit_time) {
  // Returns before the rebuild, so the labels and mvp of the last drawn frame stay as they were.
  if (!initialised || width <= 0 || height <= 0) return;
  rebuild_mesh();
  mvp = waterfall_view_projection(width, height, yaw, pitch, distance, auto_orbit, orbit_time);

  GLint depth_writes = GL_TRUE;
  // Saved because the passes below switch depth writes several times.
  gl11::GetIntegerv(GL_DEPTH_WRITEMASK, &depth_writes);
  gl11::Enable(GL_DEPTH_TEST);
  gl11::Enable(GL_BLEND);
  gl11::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Lets the vertex shader set the size of the star points; otherwise GL uses its fixed point
  // size.
  gl11::Enable(GL_PROGRAM_POINT_SIZE);
  gl3::UseProgram(program);
  gl3::UniformMatrix4fv(loc_mvp, 1, GL_FALSE, mvp.data());

  // Stars: behind everything, never hiding anything.
  gl11::DepthMask(GL_FALSE);
  // Uniforms keep their values between frames, and the previous frame ended with kOpaque.
  gl3::Uniform1f(loc_alpha_override, kKeepVertexAlpha);
  gl3::Uniform1f(loc_point_size, kStarPointSize);
  gl3::BindVertexArray(star_vao);
  gl11::DrawArrays(GL_POINTS, 0, star_count);

  // The frame lines do write depth, so parts of the surface that lie behind a line are hidden by
  // it.
  gl11::DepthMask(GL_TRUE);
  gl3::Uniform1f(loc_alpha_override, kKeepVertexAlpha);
  gl3::BindVertexArray(grid_vao);
  gl11::DrawArrays(GL_LINES, 0, grid_vertex_count);

  // The translucent surface writes no depth, so the rows behind it still show through.
  gl11::DepthMask(GL_FALSE);
  gl3::Uniform1f(loc_alpha_override, kKeepVertexAlpha);
  gl3::BindVertexArray(mesh_vao);
  // The null pointer is an offset of 0 into the index buffer held by mesh_vao.
  gl11::DrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, nullptr);

  gl11::DepthMask(GL_TRUE);
  gl3::Uniform1f(loc_alpha_override, kOpaque);
  // The row lines reuse the surface vertices, as mesh_vao is still bound. Each row is a strip of
  // its own, since one long strip would join the end of a row to the start of the next. With 91
  // columns, row 2 starts at vertex 182.
  for (int k = 0; k < kSurfaceRows; ++k) {
    gl11::DrawArrays(GL_LINE_STRIP, k * kSurfaceColumns, kSurfaceColumns);
  }

  gl3::BindVertexArray(0);
  gl3::UseProgram(0);
  // The caller gets its depth mask back. The depth test, blending and program point size stay
  // enabled.
  gl11::DepthMask(depth_writes ? GL_TRUE : GL_FALSE);
}
