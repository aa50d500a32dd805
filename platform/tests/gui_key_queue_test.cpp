// Keys pressed and released between two frames reach the GUI library, in order, one change per
// key per frame.
#include "platform/gui_key_queue.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using platform::GuiKeyEvent;
using platform::GuiKeyQueue;

constexpr int kCtrl = 224;  // key indices as SDL's scancodes give them
constexpr int kA = 4;
constexpr int kB = 5;

GuiKeyEvent key(int index, bool down, bool ctrl = false) {
  GuiKeyEvent event;
  event.key = index;
  event.down = down;
  event.ctrl = ctrl;
  return event;
}

GuiKeyEvent text(std::string typed) {
  GuiKeyEvent event;
  event.text = std::move(typed);
  return event;
}

// One frame of the library with the events the queue hands over for it.
struct Frame {
  bool a_pressed = false;
  bool ctrl = false;
  std::string typed;
};

Frame run_frame(GuiKeyQueue& queue) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(100, 100);
  io.DeltaTime = 1.0f / 60;
  platform::feed_gui_key_events(platform::take_frame_key_events(queue));
  ImGui::NewFrame();
  Frame frame;
  frame.a_pressed = ImGui::IsKeyPressed(kA, false);
  frame.ctrl = io.KeyCtrl;
  for (ImWchar c : io.InputQueueCharacters) frame.typed += static_cast<char>(c);
  ImGui::EndFrame();
  return frame;
}

class GuiKeyQueueTest : public ::testing::Test {
 protected:
  GuiKeyQueueTest() {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~GuiKeyQueueTest() override { ImGui::DestroyContext(); }
  GuiKeyQueue queue;
};

TEST_F(GuiKeyQueueTest, CtrlAPressedAndReleasedBetweenFramesIsSeenWithCtrl) {
  // Everything arrived between two frames, as a fast typist or a test tool sends it.
  for (GuiKeyEvent e : {key(kCtrl, true, true), key(kA, true, true), key(kA, false, true),
                        key(kCtrl, false, false)})
    platform::queue_gui_key_event(queue, e);
  const Frame first = run_frame(queue);
  EXPECT_TRUE(first.a_pressed);
  EXPECT_TRUE(first.ctrl);
  EXPECT_FALSE(run_frame(queue).a_pressed);  // A's release
  EXPECT_FALSE(run_frame(queue).ctrl);       // then Ctrl's, in a frame of its own
  EXPECT_TRUE(queue.pending.empty());
}

TEST_F(GuiKeyQueueTest, CtrlReleasedInTheFrameThatAWentDownWaitsForTheNextFrame) {
  // As the X server delivered them under load: Ctrl alone before one frame, then A's press and
  // Ctrl's release together before the next.
  platform::queue_gui_key_event(queue, key(kCtrl, true, true));
  EXPECT_FALSE(run_frame(queue).a_pressed);
  for (GuiKeyEvent e : {key(kA, true, true), key(kCtrl, false, false), key(kA, false, false)})
    platform::queue_gui_key_event(queue, e);
  const Frame with_a = run_frame(queue);
  EXPECT_TRUE(with_a.a_pressed);
  EXPECT_TRUE(with_a.ctrl);
  EXPECT_FALSE(run_frame(queue).ctrl);
  EXPECT_TRUE(queue.pending.empty());
}

TEST_F(GuiKeyQueueTest, TextTypedFasterThanFramesArrivesWholeAndInOrder) {
  // "aab" with key events around each character: the second A must wait for the next frame,
  // and the characters after it with it, so that keys and text keep their order.
  const std::string word = "aab";
  for (char c : word) {
    const int index = c == 'a' ? kA : kB;
    platform::queue_gui_key_event(queue, key(index, true));
    platform::queue_gui_key_event(queue, text(std::string(1, c)));
    platform::queue_gui_key_event(queue, key(index, false));
  }
  std::string typed;
  int frames = 0;
  while (!queue.pending.empty() && frames < 20) {
    typed += run_frame(queue).typed;
    ++frames;
  }
  EXPECT_EQ(typed, word);
  // a down and its text; a up; a down and its text; a up, b down and its text; b up.
  EXPECT_EQ(frames, 5);
}

TEST_F(GuiKeyQueueTest, KeysThatOnlyTypeDoNotHoldTheTextBack) {
  // A fast typist on a slow frame rate: every character with its key events, all between two
  // frames. Keys that only type need no frame of their own, so the text arrives at once and is
  // in its box before a click on the next box is handled.
  const std::string word = "alice's password";
  for (char c : word) {
    GuiKeyEvent down = key(kA + (c % 20), true);
    down.only_types = true;
    GuiKeyEvent up = down;
    up.down = false;
    platform::queue_gui_key_event(queue, down);
    platform::queue_gui_key_event(queue, text(std::string(1, c)));
    platform::queue_gui_key_event(queue, up);
  }
  EXPECT_EQ(run_frame(queue).typed, word);
  EXPECT_TRUE(queue.pending.empty());

  // A key that matters to the library still gets its own frame behind them: Ctrl+A after the
  // typing is seen with Ctrl.
  for (char c : std::string("xy")) {
    GuiKeyEvent down = key(kB, true);
    down.only_types = true;
    GuiKeyEvent up = down;
    up.down = false;
    platform::queue_gui_key_event(queue, down);
    platform::queue_gui_key_event(queue, text(std::string(1, c)));
    platform::queue_gui_key_event(queue, up);
  }
  for (GuiKeyEvent e : {key(kCtrl, true, true), key(kA, true, true), key(kA, false, true),
                        key(kCtrl, false, false)})
    platform::queue_gui_key_event(queue, e);
  bool a_with_ctrl = false;
  std::string typed;
  for (int frame = 0; frame < 10 && !queue.pending.empty(); ++frame) {
    const Frame seen = run_frame(queue);
    typed += seen.typed;
    a_with_ctrl = a_with_ctrl || (seen.a_pressed && seen.ctrl);
  }
  EXPECT_EQ(typed, "xy");
  EXPECT_TRUE(a_with_ctrl);
}

TEST_F(GuiKeyQueueTest, AFullQueueDropsNewEventsInsteadOfGrowing) {
  for (std::size_t i = 0; i < platform::kMaxQueuedGuiKeyEvents; ++i)
    ASSERT_TRUE(platform::queue_gui_key_event(queue, text("x")));
  EXPECT_FALSE(platform::queue_gui_key_event(queue, text("y")));
  EXPECT_EQ(queue.pending.size(), platform::kMaxQueuedGuiKeyEvents);
}

}  // namespace
