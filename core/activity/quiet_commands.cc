#include "core/activity/quiet_commands.h"

#include <memory>
#include <utility>

#include "core/activity/call_watch.h"
#include "core/activity/dnd_watch.h"

namespace pimblet::activity {

namespace {

struct QuietState {
  QuietSources sources;
  QuietEmitter emit;
  std::unique_ptr<DndWatch> dnd;
  std::unique_ptr<CallWatch> calls;

  shell::Json now() const {
    shell::Json out = shell::Json::object();
    out["doNotDisturb"] = dnd && do_not_disturb(*dnd);
    out["inCall"] = calls && in_call(*calls);
    return out;
  }
  void changed() const {
    if (emit) emit(now());
  }
};

}  // namespace

void register_quiet_commands(shell::CommandTable& table, QuietSources sources, QuietEmitter emit) {
  auto state = std::make_shared<QuietState>();
  state->sources = std::move(sources);
  state->emit = std::move(emit);
  table.add("watch_desktop_quiet",
            {{"doNotDisturb", shell::ArgType::Boolean}, {"calls", shell::ArgType::Boolean}},
            [state](const shell::CallContext&, const shell::Json& args) {
              QuietState* s = state.get();
              // Watches stay while followed: a repeated call must not lose a live state.
              if (!args["doNotDisturb"].get<bool>()) {
                s->dnd.reset();
              } else if (!s->dnd) {
                s->dnd = watch_do_not_disturb(
                    {s->sources.bus_address, s->sources.current_desktop, nullptr},
                    [s](bool) { s->changed(); });
              }
              if (!args["calls"].get<bool>()) {
                s->calls.reset();
              } else if (!s->calls) {
                s->calls = watch_calls({s->sources.sound_server, 30}, [s](bool) { s->changed(); });
              }
              return Result<shell::Json>::ok(s->now());
            });
}

}  // namespace pimblet::activity
