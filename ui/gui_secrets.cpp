#include "ui/gui_secrets.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <openssl/crypto.h>

namespace {

template <typename T>
void cleanse(ImVector<T>& buffer) {
  if (buffer.Data != nullptr)
    OPENSSL_cleanse(buffer.Data, static_cast<std::size_t>(buffer.Capacity) * sizeof(T));
}

}  // namespace

void wipe_gui_text_state() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return;
  ImGuiInputTextState& state = context->InputTextState;
  if (state.ID != 0 && ImGui::GetActiveID() == state.ID) ImGui::ClearActiveID();
  cleanse(state.TextW);
  cleanse(state.TextA);
  cleanse(state.InitialTextA);
  // The undo records hold earlier versions of the text.
  OPENSSL_cleanse(&state.Stb, sizeof state.Stb);
  state.CurLenW = state.CurLenA = 0;
  state.TextAIsValid = false;
  // No box owns the state now: the next one to be activated sets it up afresh.
  state.ID = 0;
  OPENSSL_cleanse(context->TempBuffer, sizeof context->TempBuffer);
}
