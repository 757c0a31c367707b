#include "core/tray/tray_menu.h"

#include <string>

#include "core/app/identity.h"
#include "core/shell/log.h"

namespace pimblet::tray {

TrayAction menu_action(std::string_view id) {
  if (id == "show-companion") return {ActionKind::ToggleCompanion, {}};
  if (id == "step-out") return {ActionKind::Relay, "step-out"};
  if (id == "pause-reminders") return {ActionKind::Relay, "toggle-reminders"};
  if (id == "pause-ai") return {ActionKind::Relay, "toggle-ai"};
  if (id == "open-settings") return {ActionKind::OpenSettings, {}};
  if (id == "restart-companion") return {ActionKind::Restart, {}};
  if (id == "quit") return {ActionKind::Quit, {}};
  log::warn(identity::kTrayTarget, "[APP] Unhandled tray menu item: " + std::string(id));
  return {};
}

}  // namespace pimblet::tray
