#pragma once
// What the companion page asks the core to draw: up to two characters, each a frame URL
// placed in a box of the window with its flip, opacity and entrance effect. Parsing and
// URL resolution only; no display.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/command_table.h"

namespace pimblet::shell {

inline constexpr int kMaxDrawnCharacters = 2;
inline constexpr double kMaxCharacterBox = 4096;
inline constexpr std::size_t kMaxBubbleText = 4096;  // bytes of UTF-8
inline constexpr std::size_t kMaxBubbleActions = 3;
inline constexpr std::size_t kMaxActionId = 32;     // bytes, a-z and '-'
inline constexpr std::size_t kMaxActionLabel = 64;  // bytes of UTF-8

struct CharacterDraw {
  std::string frame;
  double x = 0, y = 0, width = 0, height = 0;  // logical pixels inside the window
  bool mirrored = false;
  double opacity = 1;
  bool clip = false;
  double offset = 0;  // horizontal shift, a fraction of the width
  double tilt = 0;    // degrees about the bottom centre
};

// A button in a row under the bubble's text; a press on it is sent back as `id`.
struct BubbleAction {
  std::string id;
  std::string label;
  bool operator==(const BubbleAction&) const = default;
};

// The speech bubble's area in logical pixels inside the window: the body at its bottom,
// the tail dots in the space below the body, pointing at `tail_x` (also inside the window).
struct BubbleDraw {
  double x = 0, y = 0, width = 0, height = 0;
  double tail_x = 0;
  std::string text;
  std::vector<BubbleAction> actions;
};

// The main character's hitbox in logical pixels inside the window: the only part of the
// window that takes the pointer.
struct HitboxDraw {
  double x = 0, y = 0, width = 0, height = 0;
};

// One `window|draw_characters` call: what to draw and, when the page says so, the window
// size (logical) it was laid out for; it is shown only once the window has that size.
struct DrawRequest {
  std::vector<CharacterDraw> characters;
  std::optional<BubbleDraw> bubble;
  std::optional<int> window_width, window_height;
  // Whether the call had the `hitbox` key at all (null included), and its box.
  bool hitbox_given = false;
  std::optional<HitboxDraw> hitbox;
};

// The argument spec of `window|draw_characters` ({characters: [...], bubble?: {...} | null,
// hitbox?: {x, y, width, height} | null, windowWidth?, windowHeight?}).
std::vector<ArgSpec> draw_characters_args();

// Reads the checked arguments' `characters` list; refuses unknown or mistyped keys, bad
// numbers and more than two entries with a message naming the entry.
Result<std::vector<CharacterDraw>> parse_draw_list(const Json& args);

// The whole call: the list, the bubble (finite numbers, a sane size, text a string of at
// most 4 KB, at most three actions with distinct ids), the hitbox (position within ±4096, size
// 0..4096) and the window size (both or neither, whole numbers 1..4096).
Result<DrawRequest> parse_draw_request(const Json& args);

enum class FrameOrigin { App, UserFile };

// Where a frame's bytes come from, and which pack it belongs to (one warning per pack).
struct FrameSource {
  FrameOrigin origin = FrameOrigin::App;
  // App: the path inside the page bundle ("/characters/ombrin/idle/001.png").
  // UserFile: the still percent-encoded absolute path, as the asset scheme receives it.
  std::string path;
  std::string pack;
};

// pimblet://localhost/<path> or asset://localhost/<encoded path>[?query]. A user file's
// pack is its folder under one of `roots` (an avatar or a pose pack) plus the URL's query,
// so a pack saved again counts as a new one; the scope itself is checked when the file
// is opened.
Result<FrameSource> resolve_frame_url(std::string_view url,
                                      const std::vector<std::filesystem::path>& roots);

}  // namespace pimblet::shell
