#pragma once
// save_user_avatar, list_user_avatars, delete_user_avatar, list_avatar_poses,
// save_avatar_poses and delete_avatar_poses: the avatar store behind the command table,
// each run off the main loop.
#include <filesystem>

#include "core/commands/avatars/avatar_store.h"
#include "core/shell/command_table.h"

namespace pimblet::avatars {

void register_avatar_commands(shell::CommandTable& table, const AvatarStore& store);

shell::Json to_json(const UserAvatarRecord& record);
shell::Json to_json(const PosePackRecord& record);

}  // namespace pimblet::avatars
