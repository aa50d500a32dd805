/*
 * Runs Dear ImGui, its OpenGL 3 renderer and the platform's input as one unit. After a successful
 * start, each frame pumps events, begins, lets the caller build its widgets and then renders.
 * Swapping the buffers is left to the caller, and stopping undoes the start in reverse order.
 */
#include "app/dashboard_gui.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "gl/gl11.h"
#include "platform/gui_input.h"

bool start_dashboard_gui(platform::Window* window) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing is read or written between runs
  ImGui::StyleColorsDark();
  if (!platform::start_gui_input(window)) {
    ImGui::DestroyContext();
    return false;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    platform::stop_gui_input();
    ImGui::DestroyContext();
    return false;
  }
  return true;
}

bool pump_dashboard_events() {
  bool close = false;
  platform::Event event;
  while (platform::poll_event(event)) {
    // The loop goes on after a close request, so events queued behind it are still taken.
    if (event.kind == platform::EventKind::close_requested) close = true;
  }
  return close;
}

void begin_dashboard_gui_frame(platform::Window* window) {
  ImGui_ImplOpenGL3_NewFrame();
  platform::begin_gui_input_frame(window);
  ImGui::NewFrame();
}

void render_dashboard_gui_frame(platform::Window* window) {
  ImGui::Render();
  // Read anew each frame, so the viewport follows a resize.
  const platform::Size size = platform::client_size(window);
  gl11::Viewport(0, 0, size.width, size.height);
  gl11::ClearColor(0.06f, 0.06f, 0.08f, 1.0f);
  gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void stop_dashboard_gui() {
  ImGui_ImplOpenGL3_Shutdown();
  platform::stop_gui_input();
  ImGui::DestroyContext();
}
