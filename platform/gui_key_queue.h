#pragma once
// Key and character events on their way to the GUI library. The library (1.86) reads key state
// once per frame, so a key pressed and released between two frames was never seen: Ctrl+A in a
// password box did nothing, and text typed faster than the frames came could lose keys. Events
// are queued instead and handed over a frame at a time, each key changing at most once per
// frame and the modifiers not at all within one; the rest wait for the next frame, in order.
// Main thread only.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace platform {

struct GuiKeyEvent {
  // A key going down or up: its index into the library's key state, and the modifiers held
  // with it. Unused for typed text.
  int key = -1;
  bool down = false;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  // A key that only types (a letter, digit, punctuation or space, with no Ctrl, Alt or Super
  // held): its character comes as a text event of its own and the library does not look at the
  // key, so it needs no frame of its own. Without this a text box took one character per frame,
  // typing fell behind a slow frame rate, and a click overtook the keys still waiting: the rest
  // of the text went into the next box. Set by the platform code, which knows its key codes.
  bool only_types = false;
  // Typed text instead of a key: UTF-8 characters (SDL), or one UTF-16 code unit (Win32).
  std::string text;
  unsigned short utf16 = 0;
};

// Events still waiting beyond this are dropped: a key held by a stuck program must not grow
// the queue without end. A person types far less than this in the frames it takes to catch up.
inline constexpr std::size_t kMaxQueuedGuiKeyEvents = 4096;

struct GuiKeyQueue {
  std::deque<GuiKeyEvent> pending;
};

// Adds one event at the back; false (dropped) when the queue is full.
bool queue_gui_key_event(GuiKeyQueue& queue, GuiKeyEvent event);

// Takes this frame's events off the front: all of them, up to the first that would change a
// key a second time in this frame, or that comes with other modifiers than the frame's first
// key event. Text and keys that only type never hold the frame back.
std::vector<GuiKeyEvent> take_frame_key_events(GuiKeyQueue& queue);

// Hands events to the GUI library's key state and character queue, in order.
void feed_gui_key_events(const std::vector<GuiKeyEvent>& events);

}  // namespace platform
