// The waterfall and the render target against a real driver: Mesa's llvmpipe through an SDL2
// window under Xvfb. Pictures of what was drawn go to the working folder as PNGs.
#include "gl/gl11.h"
#include "gl/gl3.h"
#include "gl/testing/gl_test_window.h"
#include "viz/render_target.h"
#include "viz/waterfall.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

using Pixels = std::vector<std::uint8_t>;

// One pixel's colour as 0 to 255 channels. They are signed ints so that near and the colour
// predicates can subtract them without wrapping.
struct Rgb {
  int r, g, b;
};

// The dashboard's clear colour (0.03, 0.04, 0.06) in bytes.
constexpr Rgb kBackground{8, 10, 15};

// Pixels are four bytes each, row after row: (8, 8) in a picture 16 wide starts at byte (8 * 16 +
// 8) * 4 = 544. Alpha is dropped, and x and y must lie inside the picture because nothing checks
// them here.
Rgb pixel_at(const Pixels& pixels, int width, int x, int y) {
  const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Each channel is compared by itself, so three channels that are each off by 2 still match.
bool near(Rgb a, Rgb b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Counts over a half-open rectangle: x1 and y1 are excluded, so passing the full width and height
// covers the picture exactly.
template <typename Predicate>
int count_in(const Pixels& pixels, int width, int x0, int y0, int x1, int y1, Predicate keep) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += keep(pixel_at(pixels, width, x, y)) ? 1 : 0;
  }
  return count;
}

// Compares red, green and blue but not alpha. Both pictures must have the same size, since the
// loop is bounded by the first one alone.
int differing_pixels(const Pixels& a, const Pixels& b) {
  int count = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    count += (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ? 1 : 0;
  }
  return count;
}

std::string picture_path(const std::string& name) {
  return (std::filesystem::current_path() / name).string();
}

// The cast is unchecked: F has to be the exact function pointer type of the named GL entry point.
template <typename F>
F lookup_as(const char* name) {
  return reinterpret_cast<F>(sdl_gl_lookup(name));
}

// Gives each test its own window, target and waterfall. The waterfall is left uninitialised, so a
// test that draws calls init itself.
class WaterfallRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.ok()) GTEST_SKIP() << gl.error;
    get_error = lookup_as<PFNGLGETERRORPROC>("glGetError");
    // glGetError hands back one recorded error per call, so the loop drains whatever is left from
    // start-up. Later checks then report errors of the test itself.
    while (get_error() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped, and without a working window there is
    // nothing to release through GL.
    if (!gl.ok()) return;
    waterfall.shutdown();
    target.destroy();
  }

  // One dashboard-style frame: into the render target, cleared first, read back.
  Pixels draw(int width, int height, float yaw, float pitch, float distance, bool auto_orbit,
              double orbit_time) {
    // The order matters: the target gets its size before it is bound, and the clear and the
    // drawing need it bound.
    target.ensure_size(width, height);
    target.bind();
    // In bytes this is 0.03 * 255 = 7.65, 0.04 * 255 = 10.2 and 0.06 * 255 = 15.3, which round to
    // kBackground.
    gl11::ClearColor(0.03f, 0.04f, 0.06f, 1.0f);
    gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    waterfall.render(width, height, yaw, pitch, distance, auto_orbit, orbit_time);
    // The pixels are read while the target is still bound; after unbind the read would no longer
    // come from it.
    Pixels pixels = read_rgba(width, height);
    target.unbind();
    EXPECT_EQ(get_error(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }

  void save(const std::string& name, const Pixels& pixels, int width, int height) {
    const std::string path = picture_path(name);
    EXPECT_TRUE(write_png(path, pixels, width, height)) << path;
    std::printf("picture: %s\n", path.c_str());
  }

  // Declared first and therefore destroyed last, so the window outlives the target and the
  // waterfall. Its own 64 by 64 size doesn't limit the pictures, which are drawn into the target.
  GlTestWindow gl{64, 64};
  PFNGLGETERRORPROC get_error = nullptr;
  RenderTarget target;
  Waterfall3D waterfall;
};

TEST_F(WaterfallRender, RenderTargetAttachmentsAreRealAndFollowTheSize) {
  auto tex_level_parameter = lookup_as<PFNGLGETTEXLEVELPARAMETERIVPROC>("glGetTexLevelParameteriv");
  auto is_framebuffer = lookup_as<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
  // Asks the driver for the size and format of the texture's level 0, so the check doesn't rest on
  // the numbers RenderTarget keeps about itself.
  auto texture_size = [&](GLuint texture) {
    GLint w = 0, h = 0, format = 0;
    gl11::BindTexture(GL_TEXTURE_2D, texture);
    tex_level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    tex_level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    tex_level_parameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    gl11::BindTexture(GL_TEXTURE_2D, 0);
    return std::tuple{w, h, format};
  };

  // The second size is narrower but taller than the first, so an attachment left at the old size
  // would show in one direction or the other.
  for (auto [w, h] : {std::pair{320, 200}, {97, 411}}) {
    target.ensure_size(w, h);
    target.bind();
    EXPECT_EQ(gl3::CheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint viewport[4] = {};
    gl11::GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], w);
    EXPECT_EQ(viewport[3], h);
    gl11::ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl11::Clear(GL_COLOR_BUFFER_BIT);
    const Pixels pixels = read_rgba(w, h);
    // The last pixel of the last row shows that the storage reaches the full size. The clear
    // colour gives 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
    EXPECT_TRUE(near(pixel_at(pixels, w, w - 1, h - 1), {51, 102, 153}));
    target.unbind();
    EXPECT_EQ(texture_size(target.color_tex), std::tuple(w, h, GL_RGBA8));
  }

  const GLuint old_fbo = target.fbo;
  // Asking for the current size again, or for a width of 0, has to keep the existing framebuffer.
  target.ensure_size(97, 411);
  EXPECT_EQ(target.fbo, old_fbo);
  target.ensure_size(0, 50);
  EXPECT_EQ(target.fbo, old_fbo);
  // An unchanged number in target.fbo doesn't prove that the object still exists, so the driver is
  // asked as well.
  EXPECT_TRUE(is_framebuffer(old_fbo));

  target.destroy();
  EXPECT_FALSE(is_framebuffer(old_fbo));
  EXPECT_EQ(target.fbo, 0u);
  EXPECT_EQ(target.width, 0);
  EXPECT_EQ(get_error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WaterfallRender, DrawsTheDashboardSceneWithoutAHit) {
  ASSERT_TRUE(waterfall.init());
  EXPECT_EQ(waterfall.grid_vertex_count, 76);
  EXPECT_EQ(waterfall.star_count, 500);
  // A location of -1 means the linked program has no such active uniform. GL silently ignores
  // values set at -1, so a misspelt name would show up nowhere else.
  EXPECT_NE(waterfall.loc_mvp, -1);
  EXPECT_NE(waterfall.loc_alpha_override, -1);
  EXPECT_NE(waterfall.loc_point_size, -1);

  constexpr int kW = 640, kH = 400;
  waterfall.update(1.0);
  const Pixels pixels = draw(kW, kH, 0.8f, 0.5f, 260, false, 0);
  save("waterfall_dashboard.png", pixels, kW, kH);

  // 25 gaps between rows * 90 cells * 6 indices = 13500.
  EXPECT_EQ(waterfall.index_count, 13500);
  ASSERT_EQ(waterfall.labels.size(), 10u);
  // Without a hit the half span is 50 Hz, and the first label marks the left end of the axis.
  EXPECT_EQ(waterfall.labels[0].text, "-50 Hz");
  EXPECT_NE(waterfall.mvp, identity_matrix());

  // The corners show the cleared background (a star may land there, nothing else does).
  for (auto [x0, y0] : {std::pair{0, 0}, {kW - 16, 0}, {0, kH - 16}, {kW - 16, kH - 16}}) {
    const int background =
        count_in(pixels, kW, x0, y0, x0 + 16, y0 + 16, [](Rgb p) { return near(p, kBackground); });
    // Up to 8 of the 256 pixels in a corner may belong to stars.
    EXPECT_GE(background, 16 * 16 - 8) << "corner at " << x0 << "," << y0;
  }

  // The middle is the coloured surface: red rows at the front, cyan ones at the back.
  auto saturated = [](Rgb p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60; };
  // Row 0 has hue 0 and the last row hue 180, which is why red and cyan are the two colours looked
  // for.
  auto reddish = [](Rgb p) { return p.r > p.g + 40 && p.r > p.b + 40; };
  auto cyanish = [](Rgb p) { return p.g > p.r + 40 && p.b > p.r + 40; };
  const int centre_area = (kW / 2) * (kH / 2);
  // The middle region is 320 * 200 = 64000 pixels, so more than 12800 of them must be strongly
  // coloured.
  EXPECT_GT(count_in(pixels, kW, kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4, saturated),
            centre_area / 5);
  EXPECT_GT(count_in(pixels, kW, 0, 0, kW, kH, reddish), 2000);
  EXPECT_GT(count_in(pixels, kW, 0, 0, kW, kH, cyanish), 2000);
}

TEST_F(WaterfallRender, AHitRaisesARidgeAndRelabelsTheAxis) {
  ASSERT_TRUE(waterfall.init());
  constexpr int kW = 640, kH = 400;
  // No update runs between the two draws, so the animation time is equal and the hit alone
  // accounts for the difference.
  const Pixels quiet = draw(kW, kH, 0.8f, 0.5f, 260, false, 0);

  WaterfallHit hit;
  hit.top_hit_id = "hit-0042";
  hit.freq_mhz = 1420.405752;
  hit.drift_rate = 1.0;
  // A value of 40 gives the full strength of 1, hence the highest and narrowest ridge.
  hit.snr = 40;
  waterfall.set_hit(hit, 42, true);
  const Pixels loud = draw(kW, kH, 0.8f, 0.5f, 260, false, 0);
  save("waterfall_with_hit.png", loud, kW, kH);

  EXPECT_GT(differing_pixels(quiet, loud), kW * kH / 20);
  // The half span is 1.6 * 13 rows of drift, or 20.8 * kSecondsPerRow at 1 Hz/s. That is above the
  // 50 Hz minimum and rounds to 89.
  EXPECT_EQ(waterfall.labels[0].text, "-89 Hz");
  EXPECT_EQ(waterfall.labels[3].text, "Frequency (+/- Hz around 1420.405752 MHz)");
  // The ridge stands up out of the surface: more coloured pixels in the upper part.
  auto saturated = [](Rgb p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60; };
  // Larger y is higher in the picture, so the range from kH / 2 to kH is the upper half.
  EXPECT_GT(count_in(loud, kW, 0, kH / 2, kW, kH, saturated),
            count_in(quiet, kW, 0, kH / 2, kW, kH, saturated));
}

TEST_F(WaterfallRender, ScreensaverOrbitIgnoresYawAndPitchAndMovesWithTime) {
  ASSERT_TRUE(waterfall.init());
  constexpr int kW = 1280, kH = 800;
  waterfall.update(0.05);
  const Pixels a = draw(kW, kH, 0, 0, 300, true, 20.0);
  const Pixels b = draw(kW, kH, 1.1f, 1.3f, 300, true, 20.0);
  save("waterfall_screensaver.png", a, kW, kH);
  // Only yaw and pitch differ between these two frames, so not a single pixel may change.
  EXPECT_EQ(differing_pixels(a, b), 0);
  const Pixels later = draw(kW, kH, 0, 0, 300, true, 25.0);
  // Here only the orbit time differs, by 5 seconds; more than 1280 * 800 / 50 = 20480 pixels must
  // change.
  EXPECT_GT(differing_pixels(a, later), kW * kH / 50);
}

TEST_F(WaterfallRender, AnEmptySizeLeavesTheFramebufferAlone) {
  ASSERT_TRUE(waterfall.init());
  constexpr int kW = 128, kH = 96;
  const Pixels pixels = draw(kW, kH, 0.8f, 0.5f, 260, false, 0);
  // Emptied so that a rebuild inside the ignored calls would give itself away by filling the
  // labels again.
  waterfall.labels.clear();
  target.bind();
  // Uses the clear colour that draw has set, since GL keeps it until it is changed.
  gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  waterfall.render(-kW, kH, 0.8f, 0.5f, 260, false, 0);
  waterfall.render(kW, 0, 0.8f, 0.5f, 260, false, 0);
  const Pixels after = read_rgba(kW, kH);
  target.unbind();
  EXPECT_EQ(count_in(after, kW, 0, 0, kW, kH, [](Rgb p) { return near(p, kBackground); }), kW * kH);
  EXPECT_TRUE(waterfall.labels.empty());
  // Makes sure the first frame did contain a picture; otherwise the blank result would prove
  // nothing.
  EXPECT_GT(differing_pixels(pixels, after), 0);
}

TEST_F(WaterfallRender, RenderRestoresTheDepthWriteMask) {
  ASSERT_TRUE(waterfall.init());
  // render itself last switches depth writes on, so starting from GL_FALSE is the case that shows
  // the restore.
  for (GLboolean before : {GL_FALSE, GL_TRUE}) {
    target.ensure_size(64, 64);
    target.bind();
    gl11::DepthMask(before);
    waterfall.render(64, 64, 0.8f, 0.5f, 260, false, 0);
    // Neither GL_FALSE nor GL_TRUE, so a query that writes nothing can't pass as a match.
    GLint after = -1;
    gl11::GetIntegerv(GL_DEPTH_WRITEMASK, &after);
    EXPECT_EQ(after, before);
    target.unbind();
  }
  gl11::DepthMask(GL_TRUE);
}

TEST_F(WaterfallRender, AlphaOverrideKeepsOrReplacesTheVertexAlpha) {
  ASSERT_TRUE(waterfall.init());
  // One triangle over the whole target, red at half alpha, through the waterfall's program.
  const Vertex triangle[3] = {
      {-1, -1, 0, 1, 0, 0, 0.5f}, {3, -1, 0, 1, 0, 0, 0.5f}, {-1, 3, 0, 1, 0, 0, 0.5f}};
  // With the identity matrix the positions are clip coordinates. The long side of the triangle
  // runs along x + y = 2 and touches the corner (1, 1), so the whole square is covered.
  GLuint vao = 0, vbo = 0;
  gl3::GenVertexArrays(1, &vao);
  gl3::GenBuffers(1, &vbo);
  gl3::BindVertexArray(vao);
  gl3::BindBuffer(GL_ARRAY_BUFFER, vbo);
  gl3::BufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
  gl3::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  gl3::EnableVertexAttribArray(0);
  gl3::VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                           reinterpret_cast<void*>(3 * sizeof(float)));
  gl3::EnableVertexAttribArray(1);

  target.ensure_size(16, 16);
  target.bind();
  // The loop clears colour but not depth. With the test on, a second triangle at the same depth
  // would fail GL's default less-than comparison.
  gl11::Disable(GL_DEPTH_TEST);
  gl11::Enable(GL_BLEND);
  gl11::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl3::UseProgram(waterfall.program);
  const Mat4 identity = identity_matrix();
  gl3::UniformMatrix4fv(waterfall.loc_mvp, 1, GL_FALSE, identity.data());

  struct Case {
    float override_alpha;
    int red;
  };
  // Over black, red becomes alpha * 255: the vertex's own 0.5 gives 127.5 and 0.25 gives 63.75.
  // The 0 case shows that zero replaces the alpha, while -1 keeps it.
  for (const Case& c : {Case{-1.0f, 128}, Case{1.0f, 255}, Case{0.0f, 0}, Case{0.25f, 64}}) {
    gl11::ClearColor(0, 0, 0, 1);
    gl11::Clear(GL_COLOR_BUFFER_BIT);
    gl3::Uniform1f(waterfall.loc_alpha_override, c.override_alpha);
    gl11::DrawArrays(GL_TRIANGLES, 0, 3);
    const Pixels pixels = read_rgba(16, 16);
    EXPECT_NEAR(pixel_at(pixels, 16, 8, 8).r, c.red, 1) << "uAlphaOverride " << c.override_alpha;
  }

  gl3::UseProgram(0);
  gl3::BindVertexArray(0);
  gl3::DeleteBuffers(1, &vbo);
  gl3::DeleteVertexArrays(1, &vao);
  target.unbind();
  EXPECT_EQ(get_error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WaterfallRender, ABrokenShaderIsReportedAndYieldsNoName) {
  ::testing::internal::CaptureStderr();
  // init isn't called first: compile_shader doesn't depend on the waterfall's state.
  const GLuint shader =
      waterfall.compile_shader(GL_FRAGMENT_SHADER, "#version 330 core\nvoid main() { oops }\n");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(shader, 0u);
  // rfind with position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(said.rfind("waterfall shader compile error: ", 0), 0u) << said;
  EXPECT_GT(said.size(), std::string("waterfall shader compile error: \n").size())
      << "the driver's log is included";
}

TEST_F(WaterfallRender, ShutdownThenInitAgainDrawsAgain) {
  ASSERT_TRUE(waterfall.init());
  const Pixels first = draw(160, 100, 0.8f, 0.5f, 260, false, 0);
  waterfall.shutdown();
  EXPECT_FALSE(waterfall.initialised);
  // A second shutdown must return at once, because the flag is already false.
  waterfall.shutdown();
  ASSERT_TRUE(waterfall.init());
  const Pixels second = draw(160, 100, 0.8f, 0.5f, 260, false, 0);
  // The animation time survives shutdown, and the stars must come out the same again for the
  // pictures to be equal.
  EXPECT_EQ(differing_pixels(first, second), 0);
}

}  // namespace
