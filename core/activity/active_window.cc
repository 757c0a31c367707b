#include "core/activity/active_window.h"

namespace pimblet::activity {

shell::Json to_json(const ActiveWindowResult& result) {
  shell::Json out;
  switch (result.status) {
    case ActiveWindowResult::Status::Ok:
      out["status"] = "ok";
      out["appId"] = result.window.app_id;
      out["appName"] = result.window.app_name;
      out["processName"] = result.window.process_name;
      out["title"] = result.window.title ? shell::Json(*result.window.title) : shell::Json(nullptr);
      break;
    case ActiveWindowResult::Status::Blocked:
      out["status"] = "blocked";
      out["reason"] = result.reason;
      break;
    case ActiveWindowResult::Status::Unavailable:
      out["status"] = "unavailable";
      break;
  }
  return out;
}

shell::Json to_json(const std::vector<ActivityApp>& apps) {
  shell::Json out = shell::Json::array();
  for (const auto& app : apps) {
    shell::Json entry;
    entry["id"] = app.id;
    entry["displayName"] = app.display_name;
    entry["executableName"] = app.executable_name;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace pimblet::activity
