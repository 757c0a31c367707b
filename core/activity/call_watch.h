#pragma once
// Whether the user is in a call: some program records from a microphone. Read from the
// sound server over the PulseAudio protocol (which PipeWire serves too): a recording
// stream on a source that is not a monitor of an output, and not paused. Monitors are
// what visualisers and screen recorders read, not a voice.
#include <functional>
#include <memory>
#include <string>

namespace pimblet::activity {

struct CallWatchConfig {
  std::string server;      // empty: the user's default sound server
  int retry_seconds = 30;  // after the server went away or could not be reached
};

class CallWatch;

// Starts watching; `on_change` runs on the main loop whenever the state flips. Without a
// sound server the state stays off, one line is logged, and the watch tries again.
std::unique_ptr<CallWatch> watch_calls(const CallWatchConfig& config,
                                       std::function<void(bool)> on_change);
bool in_call(const CallWatch& watch);

class CallWatch {
 public:
  ~CallWatch();
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace pimblet::activity
