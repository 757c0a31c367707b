#pragma once
// The companion's two sounds, played in the core through GStreamer from the program's
// GResources. GStreamer starts on the first play, so a companion that never sounds never
// loads it. Each play has its own pipeline, torn down when it ends or fails; a sound that
// cannot be played is logged once by name and otherwise ignored.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/shell/command_table.h"
#include "core/sound/sound_request.h"

namespace pimblet::sound {

// Where the bundle keeps the sounds: <uri><name>.wav.
inline constexpr const char* kSoundsUri = "resource:///com/pimblet/app/web/sounds/";

struct PlayerOptions {
  std::string sounds_uri = kSoundsUri;
  // A GStreamer element to play into ("fakesink" in tests); empty: the desktop's own.
  std::string audio_sink;
};

// How one play ended: played to its end, or the reason it could not be.
struct PlayEnd {
  bool played = false;
  std::string error;
};

class SoundPlayer {
 public:
  explicit SoundPlayer(PlayerOptions options = {});
  ~SoundPlayer();  // stops whatever still plays
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Starts the sound and returns; `ended` runs on the main context when it is over.
  void play(const SoundRequest& request, std::function<void(const PlayEnd&)> ended = {});
  // Plays not yet over.
  std::size_t playing() const { return plays_.size(); }

 private:
  struct Play;
  void finish(Play* play, const PlayEnd& end, bool from_watch);
  void warn_once(const std::string& name, const std::string& why);

  PlayerOptions options_;
  std::map<Play*, std::unique_ptr<Play>> plays_;
  std::set<std::string> warned_;
};

// Registers `play_sound`, which resolves null once the sound has started (or could not).
void register_sound_commands(shell::CommandTable& table, std::shared_ptr<SoundPlayer> player);

}  // namespace pimblet::sound
