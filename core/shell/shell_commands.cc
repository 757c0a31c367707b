#include "core/shell/shell_commands.h"

#include "core/shell/log.h"

namespace pimblet::shell {

void register_log_commands(CommandTable& table) {
  // Page lines arrive already formatted as "[SCOPE] message detail"; the level is
  // 1 trace, 2 debug, 3 info, 4 warn, 5 error.
  table.add("log|log",
            {{"level", ArgType::Integer},
             {"message", ArgType::String},
             {"location", ArgType::String, true},
             {"file", ArgType::String, true},
             {"line", ArgType::Integer, true},
             {"keyValues", ArgType::Object, true}},
            [](const CallContext& ctx, const Json& args) -> Result<Json> {
              int level = args["level"].get<int>();
              if (level < 1 || level > 5) {
                return Result<Json>::fail("log level must be 1 (trace) to 5 (error), got " +
                                          std::to_string(level));
              }
              log::write("webview:" + ctx.window_label, static_cast<log::Level>(level - 1),
                         args["message"].get<std::string>());
              return Result<Json>::ok(nullptr);
            });
}

void register_autostart_commands(CommandTable& table, const AutostartEntry& entry) {
  table.add("autostart|is_enabled", {}, [entry](const CallContext&, const Json&) -> Result<Json> {
    auto r = autostart_is_enabled(entry);
    if (!r) return Result<Json>::fail(r.error());
    return Result<Json>::ok(r.value());
  });
  table.add("autostart|enable", {}, [entry](const CallContext&, const Json&) -> Result<Json> {
    auto r = autostart_enable(entry);
    if (!r) return Result<Json>::fail(r.error());
    return Result<Json>::ok(nullptr);
  });
  table.add("autostart|disable", {}, [entry](const CallContext&, const Json&) -> Result<Json> {
    auto r = autostart_disable(entry);
    if (!r) return Result<Json>::fail(r.error());
    return Result<Json>::ok(nullptr);
  });
}

}  // namespace pimblet::shell
