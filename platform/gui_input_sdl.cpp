// The GUI library's SDL2 back-end, fed by the one event pump.
#include <SDL.h>
#include <SDL_syswm.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <cstring>
#include <string>

#include "platform/gui_input.h"
#include "platform/gui_key_queue.h"
#include "platform/window_sdl.h"
#include "platform/x_connection_x11.h"

namespace platform {

namespace {

GuiKeyQueue key_queue;

// Keys and typed text wait in the queue for their frame (gui_key_queue.h); the rest goes to the
// back-end at once. The modifiers are those the event carries, not the keyboard's state by the
// time the frame reads it.
void hand_to_gui(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    if (event.key.repeat != 0) return;  // the library repeats held keys itself
    GuiKeyEvent key;
    key.key = event.key.keysym.scancode;
    key.down = event.type == SDL_KEYDOWN;
    const Uint16 mod = event.key.keysym.mod;
    key.ctrl = (mod & KMOD_CTRL) != 0;
    key.shift = (mod & KMOD_SHIFT) != 0;
    key.alt = (mod & KMOD_ALT) != 0;
    key.super = (mod & KMOD_GUI) != 0;
    const SDL_Scancode code = event.key.keysym.scancode;
    const bool typing_key = (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_0) ||
                            (code >= SDL_SCANCODE_SPACE && code <= SDL_SCANCODE_SLASH);
    key.only_types = typing_key && !key.ctrl && !key.alt && !key.super;
    queue_gui_key_event(key_queue, std::move(key));
    return;
  }
  if (event.type == SDL_TEXTINPUT) {
    GuiKeyEvent text;
    text.text = event.text.text;
    queue_gui_key_event(key_queue, std::move(text));
    return;
  }
  ImGui_ImplSDL2_ProcessEvent(&event);
}

// The clipboard, wiping every copy of its text this process holds once it is replaced, so that a
// secret put there (a copied private key) leaves nothing behind when the clipboard is emptied:
// - the text last read, which the GUI library borrows until the next read (the back-end's own
//   callbacks free it unwiped);
// - the text last set: while this program still owns the clipboard it is answered from here,
//   without asking the X server for it, whose reply would pass through the X libraries' buffers,
//   which are freed unwiped;
// - the X library's request buffer, which keeps the text it sent until later requests overwrite
//   it.
struct Clipboard {
  void* x_display = nullptr;  // SDL's connection to the X server; none on other video drivers
  std::string set;
  char* read = nullptr;
};
Clipboard clipboard;

void wipe(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

void forget_clipboard_read() {
  if (clipboard.read == nullptr) return;
  explicit_bzero(clipboard.read, std::strlen(clipboard.read));
  SDL_free(clipboard.read);
  clipboard.read = nullptr;
}

// Whether the clipboard's owner is this program (SDL's clipboard window): then it holds the text
// this program set last.
bool clipboard_is_ours() {
  return clipboard.x_display != nullptr && x_connection_owns_clipboard(clipboard.x_display);
}

const char* get_clipboard_text(void*) {
  forget_clipboard_read();
  if (clipboard_is_ours()) return clipboard.set.c_str();
  clipboard.read = SDL_GetClipboardText();  // a copy of its own, never null
  return clipboard.read;
}

// What was read or set before belongs to the clipboard's previous content: it goes with it.
void set_clipboard_text(void*, const char* text) {
  forget_clipboard_read();
  wipe(clipboard.set);
  clipboard.set = text;
  SDL_SetClipboardText(text);
  if (clipboard.x_display != nullptr) wipe_x_request_buffer(clipboard.x_display);
}

void start_clipboard(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    clipboard.x_display = info.info.x11.display;
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = get_clipboard_text;
  io.SetClipboardTextFn = set_clipboard_text;
}

void stop_clipboard() {
  forget_clipboard_read();
  wipe(clipboard.set);
  clipboard.x_display = nullptr;
}

}  // namespace

bool start_gui_input(Window* window) {
  auto* sdl = static_cast<SDL_Window*>(native_window_handle(window));
  // The back-end keeps the context only to hand it back to SDL for extra viewports, which this
  // program does not open.
  if (!ImGui_ImplSDL2_InitForOpenGL(sdl, SDL_GL_GetCurrentContext())) return false;
  start_clipboard(sdl);
  set_sdl_event_observer(hand_to_gui);
  return true;
}

void begin_gui_input_frame(Window* window) {
  ImGui_ImplSDL2_NewFrame();
  // The back-end reads the global pointer position, which the X server reports late when the
  // pointer moved without a click; the window's own state is always current.
  if (SDL_GetMouseFocus() == native_window_handle(window)) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  feed_gui_key_events(take_frame_key_events(key_queue));
}

bool function_key_pressed(int number) {
  if (number < 1 || number > 12) return false;
  return ImGui::IsKeyPressed(SDL_SCANCODE_F1 + number - 1, false);
}

void stop_gui_input() {
  set_sdl_event_observer(nullptr);
  key_queue.pending.clear();
  stop_clipboard();
  ImGui_ImplSDL2_Shutdown();
}

}  // namespace platform
