#pragma once
// get_ai_key_status, save_ai_api_key, clear_ai_key, get_ai_daily_usage,
// generate_activity_comment and test_ai_connection. File and keyring work runs on a
// worker thread, the service call asynchronously on the main loop; nothing blocks it.
#include <chrono>
#include <filesystem>

#include "core/ai/provider_call.h"
#include "core/shell/command_table.h"

namespace pimblet::ai {

struct AiCommandConfig {
  std::filesystem::path app_data;
  bool use_secret_service = true;
  std::chrono::milliseconds provider_timeout = kProviderTimeout;
};

void register_ai_commands(shell::CommandTable& table, const AiCommandConfig& config);

}  // namespace pimblet::ai
