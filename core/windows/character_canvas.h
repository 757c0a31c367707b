#pragma once
// The companion's characters and speech bubble, painted by the core with cairo beneath
// the transparent web view. The page sends what to draw with `window|draw_characters`,
// which also sets the window's input shape (the hitbox) and the bubble's accessible text;
// every paint starts from a fully transparent window.
#include <filesystem>
#include <vector>

#include "core/shell/command_table.h"
#include "core/shell/gtk_handles.h"

namespace pimblet::windows {

// Registers `window|draw_characters` and `probe_frames`; user frames are read only
// beneath `asset_roots`.
void register_drawing_commands(shell::CommandTable& table,
                               std::vector<std::filesystem::path> asset_roots);

// Takes over the window's paint: clear, then the characters; the web view draws after.
void attach_character_canvas(GtkWindow* window);

}  // namespace pimblet::windows
