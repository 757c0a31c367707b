#include "core/sound/sound_request.h"

#include <sstream>

namespace pimblet::sound {

namespace {

constexpr const char* kSoundNames[] = {"chime", "alert"};

}  // namespace

std::vector<shell::ArgSpec> play_sound_args() {
  return {{"name", shell::ArgType::String}, {"volume", shell::ArgType::Number}};
}

Result<SoundRequest> parse_sound_request(const shell::Json& args) {
  using Out = Result<SoundRequest>;
  SoundRequest out;
  out.name = args.at("name").get<std::string>();
  out.volume = args.at("volume").get<double>();
  bool known = false;
  for (const char* name : kSoundNames) known = known || out.name == name;
  if (!known) {
    return Out::fail(
        "play_sound: name must be \"chime\" or \"alert\", got " +
        shell::Json(out.name).dump(-1, ' ', false, shell::Json::error_handler_t::replace));
  }
  if (!(out.volume >= 0 && out.volume <= 1)) {
    std::ostringstream text;
    text << out.volume;
    return Out::fail("play_sound: volume must be from 0 to 1, got " + text.str());
  }
  return Out::ok(std::move(out));
}

}  // namespace pimblet::sound
