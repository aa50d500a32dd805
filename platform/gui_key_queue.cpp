#include "platform/gui_key_queue.h"

#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace platform {

bool queue_gui_key_event(GuiKeyQueue& queue, GuiKeyEvent event) {
  if (queue.pending.size() >= kMaxQueuedGuiKeyEvents) return false;
  queue.pending.push_back(std::move(event));
  return true;
}

namespace {

bool same_modifiers(const GuiKeyEvent& a, const GuiKeyEvent& b) {
  return a.ctrl == b.ctrl && a.shift == b.shift && a.alt == b.alt && a.super == b.super;
}

}  // namespace

std::vector<GuiKeyEvent> take_frame_key_events(GuiKeyQueue& queue) {
  // The library holds one set of modifiers per frame: a frame with Ctrl going up after A went
  // down would show A without Ctrl. So a change of modifiers also waits for the next frame.
  std::set<int> changed;
  const GuiKeyEvent* first_key = nullptr;
  auto end = queue.pending.begin();
  for (; end != queue.pending.end(); ++end) {
    // Text, and keys that only type, stay in their place between the keys.
    if (end->key < 0 || end->only_types) continue;
    if (first_key != nullptr && !same_modifiers(*first_key, *end)) break;
    if (!changed.insert(end->key).second) break;
    if (first_key == nullptr) first_key = &*end;
  }
  std::vector<GuiKeyEvent> frame(std::make_move_iterator(queue.pending.begin()),
                                 std::make_move_iterator(end));
  queue.pending.erase(queue.pending.begin(), end);
  return frame;
}

void feed_gui_key_events(const std::vector<GuiKeyEvent>& events) {
  ImGuiIO& io = ImGui::GetIO();
  for (const GuiKeyEvent& event : events) {
    if (event.key < 0) {
      if (!event.text.empty()) io.AddInputCharactersUTF8(event.text.c_str());
      if (event.utf16 != 0) io.AddInputCharacterUTF16(event.utf16);
      continue;
    }
    if (event.key < static_cast<int>(std::size(io.KeysDown))) io.KeysDown[event.key] = event.down;
    io.KeyCtrl = event.ctrl;
    io.KeyShift = event.shift;
    io.KeyAlt = event.alt;
    io.KeySuper = event.super;
  }
}

}  // namespace platform
