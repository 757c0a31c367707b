#pragma once
// The companion's characters and speech bubble, painted by the core with cairo. The
// companion's script sends what to draw with `window|draw_characters`, which also sets the
// window's input shape (the hitbox and the bubble's buttons) and the bubble's accessible
// text; every paint starts from a fully transparent window.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/command_table.h"
#include "core/shell/gtk_handles.h"

namespace pimblet::windows {

// Registers `window|draw_characters` and `probe_frames`; user frames are read only
// beneath `asset_roots`.
void register_drawing_commands(shell::CommandTable& table,
                               std::vector<std::filesystem::path> asset_roots);

// Takes over the window's paint: clear, then the characters and the bubble.
void attach_character_canvas(GtkWindow* window);

// The id of the bubble button shown at (x, y), logical pixels inside the window.
std::optional<std::string> bubble_action_at(GtkWindow* window, double x, double y);

// Draws that button held down ("" for none).
void show_bubble_action_pressed(GtkWindow* window, const std::string& id);

}  // namespace pimblet::windows
