// Screen dispatch, and screen 2's schedule and spectrum window.
#include "ui/dashboard_ui.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl11.h"
#include "ui/account_tasks.h"
#include "ui/feed.h"
#include "ui/panel_text.h"
#include "ui/spectrum_view.h"
#include "ui/widgets.h"

namespace {

int standard_random() { return std::rand(); }

ImU32 colour_of(const FeedColour& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Fits and moves the columns first, then draws them. While the miner is stopped neither feed_time
// nor a column's height changes, so the picture stands still as long as the attempt count does.
void draw_feed(AppState& app, const MiningSnapshot& snap, float avail_h, double dt) {
  const float char_w = ImGui::CalcTextSize("0").x + 2;
  const float line_h = ImGui::GetFontSize() + 2;
  // Rounded down to whole columns, and never below one even for a very wide font: a char_w of 9
  // gives 160 / 9 = 17 columns.
  const int count = std::max(1, static_cast<int>(kFeedWidth / char_w));
  fit_feed_columns(app.feed_columns, count, standard_random);
  if (snap.running) {
    app.feed_time += dt;
    advance_feed(app.feed_columns, dt, line_h, avail_h, standard_random);
  }

  ImGui::BeginChild("hacker_feed", ImVec2(kFeedWidth, avail_h), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Whole ticks of feed time: 0.30 s / 0.12 s = 2.5 gives tick 2. A new tick changes the key of
  // the characters even when the attempt count has not moved.
  const auto tick = static_cast<std::uint64_t>(app.feed_time / kFeedTickSeconds);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < app.feed_columns.size(); ++i) {
    const FeedColumn& column = app.feed_columns[i];
    // j counts upwards from the head, one line height per step. The bound is inclusive, so a
    // column of length 6 has seven positions, the last of them faded to alpha 0.
    for (int j = 0; j <= column.length; ++j) {
      const float yj = column.y - line_h * static_cast<float>(j);
      // A character partly above the top edge is still drawn and clipped by the child window; one
      // more than a full line above it is skipped.
      if (yj < -line_h || yj > avail_h) continue;
      const char glyph[2] = {feed_character(snap.attempts, tick, i, static_cast<std::uint64_t>(j)),
                             '\0'};
      draw->AddText(ImVec2(origin.x + static_cast<float>(i) * char_w + 1, origin.y + yj),
                    colour_of(feed_colour(j, column.length)), glyph);
    }
  }
  ImGui::EndChild();
}

// `corner` is the room the corner lines take: the labels keep clear of it.
void draw_labels(const AppState& app, ImVec2 mn, ImVec2 sz, const LabelBox& corner) {
  if (sz.x <= 0 || sz.y <= 0) return;
  // The corner comes first, so it keeps its place and the labels move around it; not drawn here.
  std::vector<const AxisLabel*> shown{nullptr};
  // shown and boxes run in parallel, so each push to one needs a push to the other. Index 0 is the
  // corner, whose null label must not be dereferenced; that is why the drawing loop starts at 1.
  std::vector<LabelBox> boxes{corner};
  for (const AxisLabel& item : app.waterfall.labels) {
    const auto point = project_to_image(app.waterfall.mvp, item.pos, {mn.x, mn.y}, {sz.x, sz.y});
    // An anchor with no point in the image is left out of both lists, which keeps their indices
    // matched.
    if (!point) continue;
    const ImVec2 ts = ImGui::CalcTextSize(item.text.c_str());
    float x = point->x;
    // Alignment 0 centres the text on the anchor, -1 ends it there, and other values start it
    // there. For a text 40 pixels wide at x = 100 the left edge is 80, 60 or 100.
    if (item.align == 0)
      x -= ts.x / 2;
    else if (item.align == -1)
      x -= ts.x;
    shown.push_back(&item);
    boxes.push_back({x, point->y - ts.y / 2, ts.x, ts.y});
  }
  // Near the camera's default corner several anchors land within a few pixels of each other.
  const std::vector<bool> placed = place_labels(boxes, {mn.x, mn.y}, {sz.x, sz.y}, 2.0f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (std::size_t i = 1; i < shown.size(); ++i) {
    if (!placed[i]) continue;
    const LabelBox& box = boxes[i];
    draw->AddRectFilled(ImVec2(box.x - 2, box.y - 1),
                        ImVec2(box.x + box.width + 2, box.y + box.height + 1),
                        IM_COL32(8, 10, 14, 140));
    draw->AddText(ImVec2(box.x, box.y),
                  shown[i]->muted ? IM_COL32(160, 168, 180, 220) : IM_COL32(120, 210, 255, 255),
                  shown[i]->text.c_str());
  }
}

// A line of text on a dark band over the waterfall, at `at`.
void overlay_line(ImVec2 at, const char* text, ImU32 colour) {
  const ImVec2 ts = ImGui::CalcTextSize(text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(at.x - 2, at.y - 1), ImVec2(at.x + ts.x + 2, at.y + ts.y + 1),
                      IM_COL32(8, 10, 14, 140));
  draw->AddText(at, colour, text);
}

// The image's top-left corner: what the waterfall shows when it is not the current hit, then the
// frame rate. Returns the room the lines take (no height when there is none).
LabelBox draw_corner_lines(const AppState& app, const MiningSnapshot& snap, ImVec2 mn) {
  LabelBox room{mn.x + 4, mn.y + 3, 0, 0};
  const float step = ImGui::GetTextLineHeightWithSpacing();
  // Each call draws below the room used so far and then enlarges it, so with no status text the
  // frame rate moves up into the first place.
  const auto line = [&](const char* text, ImU32 colour) {
    overlay_line(ImVec2(mn.x + 6, room.y + room.height + 1), text, colour);
    // The 4 extra pixels cover the dark band's margin of 2 on either side: the room starts at mn.x
    // + 4, the text at mn.x + 6.
    room.width = std::max(room.width, ImGui::CalcTextSize(text).x + 4);
    room.height += step;
  };
  const std::string status =
      waterfall_status_text(snap.running, snap.has_work, static_cast<long long>(snap.block_index));
  if (!status.empty()) line(status.c_str(), IM_COL32(255, 200, 120, 255));
  if (app.show_frame_rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f frames/s", app.frame_rate.rate);
    line(text, IM_COL32(160, 168, 180, 220));
  }
  return room;
}

}  // namespace

void draw_dashboard_ui(AppState& app, double dt) {
  switch (app.screen) {
    case kScreenChooseWallet:
      draw_wallet_chooser(app);
      return;
    case kScreenCreateWallet:
      draw_create_wallet(app);
      return;
    case kScreenRecoveryPhrase:
      draw_recovery_phrase_page(app);
      return;
    case kScreenRestoreWallet:
      draw_restore_wallet(app);
      return;
    // The dashboard screen, like a value outside the enum, goes on to the code after the switch.
    // The wallet screens have returned by then, so they neither schedule account polls from here
    // nor draw the panels.
    default:
      break;
  }
  schedule_account_polls(app, dt);
  draw_mining_panel(app);
  draw_waterfall_panel(app, dt);
}

void draw_waterfall_panel(AppState& app, double dt) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0.42f * display.y), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(display.x, 0.58f * display.y), ImGuiCond_Always);
  ImGui::Begin("Dynamic Spectrum", nullptr, kFixedWindowFlags);

  const float avail_h = ImGui::GetContentRegionAvail().y;
  const MiningSnapshot snap = app.engine.snapshot();
  draw_feed(app, snap, avail_h, dt);
  ImGui::SameLine();
  const ImVec2 avail = ImGui::GetContentRegionAvail();

  // Tried again on each frame until it succeeds. The feed is already drawn at this point, so it
  // stays visible beside the error text.
  if (!app.waterfall_ready) app.waterfall_ready = app.waterfall.init();
  if (!app.waterfall_ready) {
    coloured_text(kErrorColour, "waterfall init failed (GL 3.3 core not available)");
    // Begin needs its matching End on this early way out too.
    ImGui::End();
    return;
  }

  // The waterfall and the corner's status line both read this one snapshot, so they agree on the
  // hit and on whether there is work. The feed used the earlier one.
  const MiningSnapshot hit_snap = app.engine.snapshot();
  app.waterfall.set_hit(hit_snap.hit, hit_snap.hit_serial, hit_snap.has_work);
  app.waterfall.update(dt);

  // A tiny or collapsed window can leave little or no room; the floor of 64 keeps the render
  // target's size positive. With 20 pixels available the image is simply larger than the space.
  const int width = std::max(64, static_cast<int>(avail.x));
  const int height = std::max(64, static_cast<int>(avail.y));
  app.render_target.ensure_size(width, height);
  // The clear and the 3D drawing must stay between bind and unbind, or they would land in another
  // framebuffer than the panel's texture.
  app.render_target.bind();
  gl11::ClearColor(0.03f, 0.04f, 0.06f, 1.0f);
  gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  app.waterfall.render(width, height, app.view_yaw, app.view_pitch, app.view_distance, false, 0.0);
  app.render_target.unbind();

  // The texture coordinates run from (0, 1) to (1, 0) to flip the image: OpenGL's rows start at
  // the bottom, the GUI's at the top.
  ImGui::Image(
      reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(app.render_target.color_tex)),
      ImVec2(static_cast<float>(width), static_cast<float>(height)), ImVec2(0, 1), ImVec2(1, 0));
  // These calls, and the hover test below, refer to the last item submitted. The label helpers add
  // to the draw list without submitting items, so the image is still that item; a widget placed in
  // between would take over its mouse handling.
  const ImVec2 mn = ImGui::GetItemRectMin();
  const ImVec2 sz = ImGui::GetItemRectSize();
  draw_labels(app, mn, sz, draw_corner_lines(app, hit_snap, mn));

  if (ImGui::IsItemHovered()) {
    const ImGuiIO& io = ImGui::GetIO();
    // The image is already rendered, so a drag or a turn of the wheel shows from the next frame
    // on.
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Left))
      orbit_camera(app.view_yaw, app.view_pitch, io.MouseDelta.x, io.MouseDelta.y);
    zoom_camera(app.view_distance, io.MouseWheel);
  }
  ImGui::End();
}
