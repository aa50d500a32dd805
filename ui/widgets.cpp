/*
 * Wraps ImGui calls into the text, logo and window-placement helpers the screens share. The
 * coloured and wrapped variants push a style, draw, and pop it again, so nothing leaks into later
 * widgets. The logo helpers share one lazily made OpenGL texture.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cstdint>

#include "gl/gl11.h"
#include "ui/logo.h"

namespace {

GLuint logo_texture_id() {
  // OpenGL never hands out the texture name 0, so it can stand for "not made yet".
  static GLuint tex = 0;
  if (tex == 0) {
    gl11::GenTextures(1, &tex);
    gl11::BindTexture(GL_TEXTURE_2D, tex);
    // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
    // line the texture would be incomplete and not sampled.
    gl11::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl11::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl11::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kordan_logo::kWidth, kordan_logo::kHeight, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, kordan_logo::rgba().data());
  }
  return tex;
}

}  // namespace

void label(std::string_view text) { coloured_text(kLabelColour, text); }

void label_value(std::string_view name, std::string_view value) {
  label(name);
  ImGui::SameLine();
  // The end pointer is passed because a string_view need not be null-terminated.
  ImGui::TextUnformatted(value.data(), value.data() + value.size());
}

void coloured_text(const ImVec4& colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void wrapped_text(std::string_view text) {
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

void wrapped_coloured_text(const ImVec4& colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  wrapped_text(text);
  ImGui::PopStyleColor();
}

void draw_logo(float height) {
  const GLuint tex = logo_texture_id();
  ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)),
               ImVec2(0.79375f * height, height), ImVec2(0, 0), ImVec2(1, 1));
}

void centre_fixed_window(float width, float height) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // On a 1280 × 720 display a 520 × 460 window keeps its size and lands at (380, 130); on 400 ×
  // 300 it shrinks to fill the display from (0, 0).
  const ImVec2 size(std::min(display.x, width), std::min(display.y, height));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2((display.x - size.x) / 2, (display.y - size.y) / 2),
                          ImGuiCond_Always);
}

void centred_logo_line(float height) {
  // Uses draw_logo's width factor; the two must change together or the logo drifts off centre.
  ImGui::SetCursorPosX((ImGui::GetWindowWidth() - 0.79375f * height) / 2);
  draw_logo(height);
  ImGui::Separator();
}
