#pragma once
// The one permission set granted to both windows.
#include <string>
#include <vector>

#include "core/shell/command_table.h"

namespace pimblet::shell {

// Shell operations the pages may call; application commands are added by name.
Permissions page_permissions(const std::vector<std::string>& application_commands);

}  // namespace pimblet::shell
