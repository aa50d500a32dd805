#pragma once
// Small drawing helpers shared by the dashboard's windows. Main thread, inside a GUI frame.
#include <imgui.h>

#include <string_view>

inline const ImVec4 kLabelColour{0.45f, 0.75f, 1.0f, 1.0f};
inline const ImVec4 kErrorColour{1.0f, 0.4f, 0.4f, 1.0f};
inline const ImVec4 kWarningColour{1.0f, 0.6f, 0.2f, 1.0f};
inline const ImVec4 kCreditColour{0.3f, 0.85f, 0.3f, 1.0f};
inline const ImVec4 kDebitColour{0.9f, 0.4f, 0.4f, 1.0f};

// Flags of the dashboard's fixed windows: placed by us, no resizing, moving, collapsing.
inline constexpr ImGuiWindowFlags kFixedWindowFlags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;

// A text in the label colour.
void label(std::string_view text);

// A label, then the value as plain text on the same line.
void label_value(std::string_view name, std::string_view value);

// Text in one colour.
void coloured_text(const ImVec4& colour, std::string_view text);

// Wrapped text: it breaks at the right edge of the window or column instead of running past it.
void wrapped_text(std::string_view text);

// Wrapped text in one colour, for error and status lines that must be readable whole.
void wrapped_coloured_text(const ImVec4& colour, std::string_view text);

// The logo at the cursor, `height` pixels high and 0.79375 × `height` wide. The texture is made
// on first use (the context must be current) and kept for the life of the program.
void draw_logo(float height);

// Places the next window centred on the display, its nominal size shrunk to fit the display.
void centre_fixed_window(float width, float height);

// The logo centred in the window, `height` pixels high, and a separator under it.
void centred_logo_line(float height);
