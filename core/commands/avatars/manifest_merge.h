#pragma once
// How a pose pack changes a user avatar's character.json: its animations are copied in
// on save and taken out again on delete. Text in, text out; files are the caller's.
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/result.h"

namespace pimblet::avatars {

// The manifest with every member of the patch's `animations` object copied into its own
// `animations` (created when missing), replacing members of the same name; other members
// of the patch are not merged. Two-space indentation, key order kept.
Result<std::string> merge_pack_animations(std::string_view manifest_text,
                                          std::string_view patch_text);

// The manifest without the animations the patch names, or nothing when either text does
// not parse or lacks an `animations` object (the manifest then stays as it is).
std::optional<std::string> remove_pack_animations(std::string_view manifest_text,
                                                  std::string_view patch_text);

}  // namespace pimblet::avatars
