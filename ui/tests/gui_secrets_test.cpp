// The GUI library's own copies of a typed password, with a GUI context but no window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "ui/app_state.h"
#include "ui/gui_secrets.h"
#include "ui/wallet_forms.h"

namespace {

// Does the part of a back-end that the library needs before NewFrame: a display size, a time step
// and a built font atlas. One instance at a time, since gui_holds looks at the current context.
struct HeadlessGui {
  HeadlessGui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0f / 60;
    // Without a file name the library neither reads nor writes its settings file.
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Backspace] = 8;  // what a back-end would map
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Called for its side effect of building the atlas; the pixels belong to the library and are
    // not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~HeadlessGui() { ImGui::DestroyContext(); }

  void frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    ImGui::Begin("form");
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

// Whether `text` appears, as UTF-8 or as the library's 16-bit characters, anywhere in the
// library's text state (the whole allocated buffers, undo records included) or scratch buffer.
bool gui_holds(const std::string& text) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiInputTextState& state = g.InputTextState;
  // Widens byte by byte, which matches the library's characters for ASCII text only, so the secret
  // has to be ASCII.
  std::basic_string<ImWchar> wide(text.begin(), text.end());
  const auto holds = [&](const void* data, std::size_t bytes) {
    if (data == nullptr) return false;
    const std::string_view memory(static_cast<const char*>(data), bytes);
    const std::string_view wide_bytes(reinterpret_cast<const char*>(wide.data()),
                                      wide.size() * sizeof(ImWchar));
    return memory.find(text) != std::string_view::npos ||
           memory.find(wide_bytes) != std::string_view::npos;
  };
  return holds(state.TextW.Data, state.TextW.Capacity * sizeof(ImWchar)) ||
         holds(state.TextA.Data, state.TextA.Capacity) ||
         holds(state.InitialTextA.Data, state.InitialTextA.Capacity) ||
         holds(&state.Stb, sizeof state.Stb) || holds(g.TempBuffer, sizeof g.TempBuffer);
}

TEST(GuiSecrets, CreatingAWalletWipesTheLibrarysCopiesOfThePassword) {
  HeadlessGui gui;
  AppState app;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kordan_gui_secrets_" + std::to_string(::getpid()));
  app.wallet_dir = dir.string();
  app.screen = kScreenCreateWallet;
  set_text_box(app.new_wallet_name_input, "alice");
  const std::string secret = "typed-secret-17";

  const auto password_box = [&] {
    ImGui::InputText("Password", app.password_input, sizeof app.password_input,
                     ImGuiInputTextFlags_Password | kSecretBoxFlags);
  };
  // The focus asked for here takes effect in the following frame, so one more frame is drawn
  // before anything is typed.
  gui.frame([&] {
    ImGui::SetKeyboardFocusHere();
    password_box();
  });
  gui.frame(password_box);
  // Typed with a mistake, corrected: undo records would keep the removed text.
  for (char c : secret + "x") ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  gui.frame(password_box);
  // The key stays down for exactly one frame and so deletes one character, the extra "x".
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Backspace]] = true;
  gui.frame(password_box);
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[ImGuiKey_Backspace]] = false;
  gui.frame(password_box);
  ASSERT_STREQ(app.password_input, secret.c_str());
  // If the library had held no copy at this point, the checks after the wipe would pass without
  // proving anything.
  ASSERT_TRUE(gui_holds(secret)) << "the library did not copy the text: nothing shown here";

  // Set directly and not typed, so the copies in the library come from the password box alone.
  set_text_box(app.confirm_input, secret);
  create_wallet_from_form(app);
  EXPECT_EQ(app.wallet_message, "");
  EXPECT_FALSE(gui_holds(secret));
  // A partly overwritten copy would escape the search for the whole secret; its first eight
  // characters, "typed-se", must be gone too.
  EXPECT_FALSE(gui_holds(secret.substr(0, 8)));
  std::filesystem::remove_all(dir);
}

}  // namespace
