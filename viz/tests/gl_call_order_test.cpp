// Which GL calls the render target and the waterfall make, and when they make none, against
// a recording stand-in driver (the real-driver checks are in waterfall_render_test).
#include "gl/gl_context.h"
#include "viz/render_target.h"
#include "viz/tests/recording_gl.h"
#include "viz/waterfall.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Calls = std::vector<std::string>;

// Each test gets a fresh recording driver, so object names start at 1 again and expected lines can
// hold literal numbers. The context query reads context_current, which a test flips to act out a
// lost context.
class GlCallOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    install_recording_gl();
    gl3::set_current_context_query([this] { return context_current; });
  }
  // The installed query captures this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { gl3::set_current_context_query({}); }

  // Hands over the log and empties it, so each expectation sees only the calls made since the
  // previous take.
  Calls take_calls() {
    Calls calls = recorded_gl_calls();
    recorded_gl_calls().clear();
    return calls;
  }

  bool context_current = true;
};

// The three kinds of object share one name counter, so in a first build the texture is 1, the
// renderbuffer 2 and the framebuffer 3. Each bind is followed by a bind of 0, leaving nothing
// bound.
const Calls kBuild320x200 = {"GenTextures 1",
                             "BindTexture 1",
                             "TexImage2D 320x200 RGBA8 empty",
                             "TexParameteri min linear",
                             "TexParameteri mag linear",
                             "BindTexture 0",
                             "GenRenderbuffers 2",
                             "BindRenderbuffer 2",
                             "RenderbufferStorage 320x200 DEPTH24",
                             "BindRenderbuffer 0",
                             "GenFramebuffers 3",
                             "BindFramebuffer 3",
                             "FramebufferTexture2D color0 1 level 0",
                             "FramebufferRenderbuffer depth 2",
                             "BindFramebuffer 0"};

TEST_F(GlCallOrder, RenderTargetBuildsOnceAndRebuildsOnlyOnAResize) {
  RenderTarget target;
  target.ensure_size(320, 200);
  EXPECT_EQ(take_calls(), kBuild320x200);
  EXPECT_EQ(target.fbo, 3u);
  EXPECT_EQ(target.color_tex, 1u);
  EXPECT_EQ(target.depth_rb, 2u);
  EXPECT_EQ(target.width, 320);
  EXPECT_EQ(target.height, 200);

  target.ensure_size(320, 200);
  EXPECT_EQ(take_calls(), Calls{}) << "the same size does no GL work";

  // An empty or negative size is ignored rather than treated as a request to free: the 320x200
  // objects and their names stay usable.
  for (auto [w, h] : {std::pair{0, 200}, {320, 0}, {-5, 200}, {320, -1}, {0, 0}}) {
    target.ensure_size(w, h);
    EXPECT_EQ(take_calls(), Calls{}) << w << "x" << h;
    EXPECT_EQ(target.fbo, 3u);
    EXPECT_EQ(target.width, 320);
  }

  // One pixel of width is enough to rebuild, since the attachments must match the size exactly.
  target.ensure_size(321, 200);
  const Calls resize = take_calls();
  // Stops the test here if the log is too short for begin() + 3.
  ASSERT_GE(resize.size(), 3u);
  const Calls deletes(resize.begin(), resize.begin() + 3);
  EXPECT_EQ(deletes, (Calls{"DeleteFramebuffers 3", "DeleteTextures 1", "DeleteRenderbuffers 2"}))
      << "the old objects go before the new ones are made";
  EXPECT_EQ(resize[3], "GenTextures 4");
  EXPECT_EQ(target.width, 321);

  target.bind();
  // The rebuild took names 4, 5 and 6 in the order texture, renderbuffer, framebuffer, hence
  // framebuffer 6.
  EXPECT_EQ(take_calls(), (Calls{"BindFramebuffer 6", "Viewport 0 0 321 200"}));
  target.unbind();
  EXPECT_EQ(take_calls(), Calls{"BindFramebuffer 0"});
}

TEST_F(GlCallOrder, DestroyDeletesWhatExistsAndClearsEveryField) {
  RenderTarget empty;
  empty.destroy();
  EXPECT_EQ(take_calls(), Calls{});
  EXPECT_EQ(empty.fbo + empty.color_tex + empty.depth_rb, 0u);

  RenderTarget target;
  target.ensure_size(64, 64);
  // Discards the build calls so that the next take holds the deletions alone.
  take_calls();
  target.destroy();
  EXPECT_EQ(take_calls(),
            (Calls{"DeleteFramebuffers 3", "DeleteTextures 1", "DeleteRenderbuffers 2"}));
  EXPECT_EQ(target.fbo, 0u);
  EXPECT_EQ(target.color_tex, 0u);
  EXPECT_EQ(target.depth_rb, 0u);
  EXPECT_EQ(target.width, 0);
  EXPECT_EQ(target.height, 0);
  target.destroy();
  EXPECT_EQ(take_calls(), Calls{});

  // A size after destroy builds again, even the same one.
  target.ensure_size(64, 64);
  // Only the number of calls is compared: the lines differ from kBuild320x200 in size and in
  // names, which now run from 4 to 6.
  EXPECT_EQ(take_calls().size(), kBuild320x200.size());
}

TEST_F(GlCallOrder, RenderTargetDestructorDeletesOnlyWhileAContextIsCurrent) {
  {
    RenderTarget target;
    target.ensure_size(32, 32);
    take_calls();
  }
  EXPECT_EQ(take_calls(),
            (Calls{"DeleteFramebuffers 3", "DeleteTextures 1", "DeleteRenderbuffers 2"}));

  {
    RenderTarget target;
    target.ensure_size(32, 32);
    take_calls();
    // Set before the closing brace, so the destructor already sees no context and must leave the
    // names alone.
    context_current = false;  // the runner has deleted its context
  }
  EXPECT_EQ(take_calls(), Calls{});
}

TEST_F(GlCallOrder, WaterfallShutdownDeletesInOrderOnceOnly) {
  Waterfall3D waterfall;
  waterfall.shutdown();
  EXPECT_EQ(take_calls(), Calls{}) << "before init";

  // As init leaves it (the names are what a driver would have handed out).
  waterfall.program = 1;
  waterfall.mesh_vao = 2, waterfall.mesh_vbo = 3, waterfall.mesh_ebo = 4;
  waterfall.grid_vao = 5, waterfall.grid_vbo = 6;
  waterfall.star_vao = 7, waterfall.star_vbo = 8;
  // shutdown acts only when this flag is set; it is set by hand here because init is not run.
  waterfall.initialised = true;

  waterfall.shutdown();
  EXPECT_EQ(take_calls(), (Calls{"DeleteBuffers 3", "DeleteBuffers 4", "DeleteVertexArrays 2",
                                 "DeleteBuffers 6", "DeleteVertexArrays 5", "DeleteBuffers 8",
                                 "DeleteVertexArrays 7", "DeleteProgram 1"}));
  EXPECT_FALSE(waterfall.initialised);
  // The cleared flag, not the names, is what makes the second shutdown silent.
  EXPECT_EQ(waterfall.mesh_vbo, 3u) << "the names themselves are not cleared";

  waterfall.shutdown();
  EXPECT_EQ(take_calls(), Calls{});
}

// The dashboard tries again every frame: a program that fails to link must not stay behind.
TEST_F(GlCallOrder, WaterfallProgramThatFailsToLinkIsDeleted) {
  recording_gl_link_succeeds() = false;
  Waterfall3D waterfall;
  // The name counter runs on between frames, so each round has to delete its own program; a
  // deletion logged for an earlier one would not match.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(waterfall.init());
    const Calls calls = take_calls();
    const std::string made = calls.at(2);  // after the two shaders
    ASSERT_TRUE(made.starts_with("CreateProgram ")) << made;
    const std::string name = made.substr(made.find(' ') + 1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DeleteProgram " + name), calls.end())
        << "frame " << frame;
    EXPECT_EQ(waterfall.program, 0u);
  }
  EXPECT_FALSE(waterfall.initialised);
}

TEST_F(GlCallOrder, WaterfallRenderOfAnEmptySizeDoesNothing) {
  Waterfall3D waterfall;
  waterfall.initialised = true;  // no real objects: any GL call would go to a null pointer
  // One dimension at a time is zero or negative, so a check of width alone or height alone would
  // not pass.
  for (auto [w, h] : {std::pair{0, 600}, {800, 0}, {-1, 600}, {800, -3}}) {
    waterfall.render(w, h, 0.8f, 0.5f, 260, false, 0);
  }
  EXPECT_EQ(take_calls(), Calls{});
  EXPECT_TRUE(waterfall.labels.empty()) << "the mesh was not rebuilt";
  EXPECT_EQ(waterfall.mvp, identity_matrix());
  waterfall.initialised = false;
}

// Holds even with the flag set and a context current: destroying a Waterfall3D frees no GL
// objects, so its owner has to call shutdown first.
TEST_F(GlCallOrder, WaterfallDestructorMakesNoCall) {
  {
    Waterfall3D waterfall;
    waterfall.program = 1;
    waterfall.initialised = true;
  }
  EXPECT_EQ(take_calls(), Calls{});
}

}  // namespace
