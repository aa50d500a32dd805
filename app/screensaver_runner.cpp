/*
 * Runs the waterfall either over the whole screen or inside a host's preview window, each as a
 * blocking frame loop. Both runners set up in the same order (video, window, context with
 * waterfall) and tear down in reverse, so an early return undoes only the steps that had
 * succeeded. Each frame empties the event queue, advances the waterfall by one step, draws it at
 * the sum of the steps so far, swaps and sleeps. The loops differ in where the step comes from and
 * in what ends them: input in one, the loss of the host window in the other.
 */
#include "app/screensaver_runner.h"

#include "app/frame_clock.h"
#include "gl/gl11.h"
#include "app/gl_tables.h"
#include "platform/system.h"
#include "app/screensaver_input.h"
#include "viz/waterfall.h"

namespace {

constexpr std::uint32_t kScreensaverSleepMs = 16;
constexpr std::uint32_t kPreviewSleepMs = 50;
constexpr double kPreviewStepSeconds = 0.05;
constexpr float kCameraDistance = 300.0f;

void draw_waterfall_frame(Waterfall3D& waterfall, int width, int height, double elapsed) {
  gl11::Viewport(0, 0, width, height);
  gl11::ClearColor(0.02f, 0.02f, 0.04f, 1.0f);
  gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  waterfall.render(width, height, 0.0f, 0.0f, kCameraDistance, true, elapsed);
}

// Gives the window a 3.3 core context with the GL tables loaded, and initialises the waterfall in
// it. Null, with no context left behind, when any of it fails.
platform::GlContext* prepare_waterfall(platform::Window* window, Waterfall3D& waterfall) {
  platform::GlContext* context = platform::create_modern_gl_context(window);
  if (context == nullptr) return nullptr;
  // The order matters: || skips init() when the tables fail to load, so the waterfall is not
  // initialised without its GL functions.
  if (!load_gl_tables(nullptr) || !waterfall.init()) {
    platform::delete_gl_context(context);
    return nullptr;
  }
  return context;
}

// Releases the waterfall's GL objects while its context is still current, then the context.
void finish_waterfall(Waterfall3D& waterfall, platform::GlContext* context) {
  waterfall.shutdown();
  platform::delete_gl_context(context);
}

}  // namespace

int run_screensaver() {
  if (!platform::start_video()) return 1;

  const platform::Rect screen = platform::virtual_screen();
  platform::WindowOptions options;
  options.kind = platform::WindowKind::screensaver;
  // The origin is passed on rather than taken as 0,0, since a display left of or above the primary
  // one gives negative coordinates.
  options.position = platform::Point{screen.x, screen.y};
  options.size = {screen.width, screen.height};
  options.borderless = true;
  options.stay_on_top = true;
  options.visible = true;
  platform::Window* window = platform::create_window(options);
  if (window == nullptr) {
    platform::stop_video();
    return 1;
  }

  platform::set_pointer_visible(false);
  platform::bring_to_front(window);

  Waterfall3D waterfall;
  platform::GlContext* context = prepare_waterfall(window, waterfall);
  if (context == nullptr) {
    platform::set_pointer_visible(true);
    platform::destroy_window(window);
    platform::stop_video();
    return 1;
  }

  // Started only after set-up, so the time spent on the context and the waterfall does not count
  // towards the first step.
  FrameClock clock{platform::performance_frequency(), platform::performance_counter()};
  // Kept for the whole loop: movement is measured from the first recorded position, across frames.
  PointerReference pointer;
  double elapsed = 0.0;
  for (;;) {
    // Every pending event is taken before leaving, as a message queue is drained.
    bool end = false;
    platform::Event event;
    while (platform::poll_event(event)) {
      if (screensaver_event_ends(pointer, event)) end = true;
    }
    if (end) break;

    const double step = clock.advance(platform::performance_counter());
    // Sums the capped steps, so after a stall of two seconds both update() and the drawing time
    // move on by 0.25 s and stay together.
    elapsed += step;
    waterfall.update(step);
    draw_waterfall_frame(waterfall, screen.width, screen.height, elapsed);
    platform::swap_buffers(window);
    platform::sleep_milliseconds(kScreensaverSleepMs);
  }

  finish_waterfall(waterfall, context);
  platform::set_pointer_visible(true);
  platform::destroy_window(window);
  platform::stop_video();
  return 0;
}

int run_preview(platform::ForeignWindowId host) {
  if (!platform::start_video()) return 1;

  platform::Window* child = platform::create_child_window(host);
  if (child == nullptr) {
    platform::stop_video();
    return 1;
  }
  Waterfall3D waterfall;
  platform::GlContext* context = prepare_waterfall(child, waterfall);
  if (context == nullptr) {
    platform::destroy_window(child);
    platform::stop_video();
    return 1;
  }

  // The preview's clock is a fixed step per frame, not the real time.
  double elapsed = 0.0;
  while (platform::window_exists(host)) {
    platform::Event event;
    // Events are taken and dropped, because input does not end the preview; only the host's
    // disappearance does.
    while (platform::poll_event(event)) {
    }
    elapsed += kPreviewStepSeconds;
    waterfall.update(kPreviewStepSeconds);
    // Read again for each frame, so the viewport follows a change in the child's size.
    const platform::Size size = platform::client_size(child);
    draw_waterfall_frame(waterfall, size.width, size.height, elapsed);
    platform::swap_buffers(child);
    platform::sleep_milliseconds(kPreviewSleepMs);
  }

  finish_waterfall(waterfall, context);
  platform::destroy_window(child);  // gone with its host already; only forgotten
  platform::stop_video();
  return 0;
}
