#pragma once
// How many automatic comments were made on one local day, in `ai-usage.json`. The file
// holds one day: a record of another day counts as none. Blocking: call from a worker
// thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ai/ai_error.h"
#include "core/shell/command_table.h"
#include "core/shell/result.h"

namespace pimblet::ai {

inline constexpr const char* kUsageFileName = "ai-usage.json";

struct DailyUsage {
  std::string date;
  std::uint32_t count = 0;
};

shell::Json to_json(const DailyUsage& usage);

// Count 0 when the file is missing, empty, not a record or of another day; fails only
// when the file cannot be read.
Result<DailyUsage> read_daily_usage(const std::filesystem::path& app_data, const std::string& date);

// None when another call is allowed: a limit of 0 always allows.
std::optional<AiError> check_daily_limit(const std::filesystem::path& app_data,
                                         const std::string& date, std::uint32_t limit);

// Counts one comment for `date`, replacing another day's record.
Status record_daily_usage(const std::filesystem::path& app_data, const std::string& date);

}  // namespace pimblet::ai
