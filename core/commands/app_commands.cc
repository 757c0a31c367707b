#include "core/commands/app_commands.h"

#include "core/app/identity.h"

namespace pimblet::commands {

using shell::CallContext;
using shell::Json;

Json app_info() {
  Json info;
  info["version"] = identity::kReleaseVersion;
  info["platform"] = "linux";
  return info;
}

void register_app_commands(shell::CommandTable& table, AppHooks hooks) {
  table.add("app_info", {},
            [](const CallContext&, const Json&) { return Result<Json>::ok(app_info()); });
  table.add("open_settings", {}, [open = hooks.open_settings](const CallContext&, const Json&) {
    auto r = open();
    if (!r) return Result<Json>::fail(r.error());
    return Result<Json>::ok(nullptr);
  });
}

}  // namespace pimblet::commands
