#include "core/activity/activity_commands.h"

#include "core/activity/privacy_filter.h"

namespace pimblet::activity {

using shell::ArgType;
using shell::CallContext;
using shell::Json;

void register_activity_commands(shell::CommandTable& table, ActivitySources sources) {
  table.add(
      "get_active_window", {{"shareTitles", ArgType::Boolean}, {"userBlocklist", ArgType::Array}},
      [front = std::move(sources.front_window)](const CallContext&, const Json& args) {
        std::vector<std::string> blocklist;
        for (const auto& entry : args["userBlocklist"]) {
          if (!entry.is_string()) {
            return Result<Json>::fail(
                "invalid args `userBlocklist` for command `get_active_window`: expected "
                "an array of strings");
          }
          blocklist.push_back(entry.get<std::string>());
        }
        auto window = front ? front() : std::nullopt;
        return Result<Json>::ok(
            to_json(filter_active_window(window, args["shareTitles"].get<bool>(), blocklist)));
      });
  table.add("get_activity_apps", {},
            [apps = std::move(sources.installed_apps)](const CallContext&, const Json&) {
              return Result<Json>::ok(to_json(apps ? apps() : std::vector<ActivityApp>{}));
            });
}

}  // namespace pimblet::activity
