// Waterfall frame cost. The CPU part of rebuild_mesh (2,366 vertices, 13,500 indices, ten
// labels) needs no GL; the rest needs a 3.3 core context and measures what a frame costs
// under the real driver, including llvmpipe's own rasteriser threads (process CPU time, with
// a glFinish per frame so the drawing is inside the measurement).
#include "gl/gl11.h"
#include "gl/testing/gl_test_window.h"
#include "viz/render_target.h"
#include "viz/waterfall.h"
#include "viz/waterfall_mesh.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

WaterfallHit strong_hit() {
  WaterfallHit hit;
  hit.top_hit_id = "hit-0042";
  hit.freq_mhz = 1420.405752;
  hit.drift_rate = 1.0;
  hit.snr = 30;
  return hit;
}

void BM_RebuildMeshCpu(benchmark::State& state) {
  const WaterfallHit hit = strong_hit();
  double time = 0;
  for (auto _ : state) {
    SurfaceMesh mesh = build_surface_mesh(hit, true, time);
    benchmark::DoNotOptimize(mesh.vertices.data());
    time += 0.016 * 1.8333;
  }
}
BENCHMARK(BM_RebuildMeshCpu);

// One window and waterfall for all GL benchmarks; null with a reason when there is no display.
struct GlScene {
  GlTestWindow window{64, 64};
  RenderTarget target;
  Waterfall3D waterfall;
  PFNGLFINISHPROC finish = nullptr;
  std::string error;

  GlScene() {
    if (!window.ok()) {
      error = window.error;
      return;
    }
    finish = reinterpret_cast<PFNGLFINISHPROC>(sdl_gl_lookup("glFinish"));
    if (!waterfall.init()) error = "waterfall init failed";
    waterfall.set_hit(strong_hit(), 1, true);
  }
  ~GlScene() {
    if (!window.ok()) return;
    waterfall.shutdown();
    target.destroy();
  }
};

GlScene& scene() {
  static GlScene instance;
  return instance;
}

void BM_RebuildMeshWithUpload(benchmark::State& state) {
  GlScene& s = scene();
  if (!s.error.empty()) {
    state.SkipWithError(("no OpenGL 3.3 core context (run under xvfb-run -a): " + s.error).c_str());
    return;
  }
  for (auto _ : state) {
    s.waterfall.update(0.016);
    s.waterfall.rebuild_mesh();
    s.finish();
  }
}
BENCHMARK(BM_RebuildMeshWithUpload)->MeasureProcessCPUTime()->UseRealTime();

// A full frame as the screensaver draws it: clear, rebuild, upload, draw, at width × height.
void BM_WaterfallFrame(benchmark::State& state) {
  GlScene& s = scene();
  if (!s.error.empty()) {
    state.SkipWithError(("no OpenGL 3.3 core context (run under xvfb-run -a): " + s.error).c_str());
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  s.target.ensure_size(width, height);
  double orbit_time = 0;
  for (auto _ : state) {
    s.target.bind();
    gl11::ClearColor(0.02f, 0.02f, 0.04f, 1.0f);
    gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.waterfall.update(0.016);
    orbit_time += 0.016;
    s.waterfall.render(width, height, 0, 0, 300, true, orbit_time);
    s.finish();
  }
  s.target.unbind();
}
BENCHMARK(BM_WaterfallFrame)
    ->Args({1280, 800})
    ->Args({640, 400})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
