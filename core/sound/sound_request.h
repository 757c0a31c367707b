#pragma once
// `play_sound {name, volume}`: which of the companion's sounds, and how loud. Checking
// only; playing is sound_player's.
#include <string>
#include <vector>

#include "core/shell/command_table.h"

namespace pimblet::sound {

struct SoundRequest {
  std::string name;   // "chime" or "alert"
  double volume = 1;  // 0 (silent) to 1 (as recorded), linear
};

std::vector<shell::ArgSpec> play_sound_args();

// Reads arguments already checked against play_sound_args: a known name, a volume from 0
// to 1.
Result<SoundRequest> parse_sound_request(const shell::Json& args);

}  // namespace pimblet::sound
