#pragma once
// Secrets the GUI library keeps on its own. The library copies the text box being edited into
// buffers of its own (the edit buffer, the text at the time of focus, the undo records) and
// keeps them after the box is left, so wiping our own text box is not enough.

#include <imgui.h>

// Flags for boxes that hold a password or a key: no undo records of the text.
inline constexpr ImGuiInputTextFlags kSecretBoxFlags = ImGuiInputTextFlags_NoUndoRedo;

// Overwrites the library's copies of the last active text box and its scratch text buffer; the
// box, if still active, loses its focus. Does nothing without a GUI context. Main thread only.
void wipe_gui_text_state();
