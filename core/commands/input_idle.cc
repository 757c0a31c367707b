#include "core/commands/input_idle.h"

#include <utility>

namespace pimblet::commands {

namespace {

shell::Json seconds(std::optional<std::uint64_t> ms) {
  if (!ms) return nullptr;
  return static_cast<double>(*ms) / 1000.0;
}

}  // namespace

void register_input_idle_command(shell::CommandTable& table, InputIdleReader read_idle_ms,
                                 AsyncInputIdleReader read_session_idle_ms) {
  table.add_async(
      "input_idle_seconds", {},
      [read = std::move(read_idle_ms), session = std::move(read_session_idle_ms)](
          const shell::CallContext&, const shell::Json&, const shell::ReplyPtr& reply) {
        if (auto ms = read(); ms || !session) {
          reply->resolve(seconds(ms));
          return;
        }
        session([reply](std::optional<std::uint64_t> ms) { reply->resolve(seconds(ms)); });
      });
}

}  // namespace pimblet::commands
