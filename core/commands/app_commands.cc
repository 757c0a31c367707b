#include "core/commands/app_commands.h"

#include "core/app/identity.h"
#include "core/commands/update_check.h"
#include "core/commands/url_launcher.h"

namespace pimblet::commands {

using shell::ArgType;
using shell::CallContext;
using shell::Json;
using shell::ReplyPtr;

Json app_info() {
  Json info;
  info["version"] = identity::kReleaseVersion;
  info["platform"] = "linux";
  return info;
}

void register_app_commands(shell::CommandTable& table, const AppHooks& hooks) {
  table.add("app_info", {},
            [](const CallContext&, const Json&) { return Result<Json>::ok(app_info()); });
  table.add("open_settings", {}, [open = hooks.open_settings](const CallContext&, const Json&) {
    auto r = open();
    if (!r) return Result<Json>::fail(r.error());
    return Result<Json>::ok(nullptr);
  });
}

void register_update_commands(shell::CommandTable& table, std::string version_endpoint,
                              std::string launcher) {
  table.add_async("check_for_update", {},
                  [endpoint = std::move(version_endpoint)](const CallContext&, const Json&,
                                                           const ReplyPtr& reply) {
                    check_for_update(endpoint, identity::kReleaseVersion,
                                     [reply](Result<bool> newer) {
                                       if (!newer) return reply->reject(newer.error());
                                       reply->resolve(newer.value());
                                     });
                  });
  table.add("open_project_page", {{"update", ArgType::Boolean}},
            [launcher = std::move(launcher)](const CallContext&, const Json& args) {
              auto started = launch_url(launcher, project_page_url(args["update"].get<bool>()));
              if (!started) return Result<Json>::fail(started.error());
              return Result<Json>::ok(nullptr);
            });
}

}  // namespace pimblet::commands
