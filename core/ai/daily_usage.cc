#include "core/ai/daily_usage.h"

#include <glib.h>

#include <limits>

#include "core/ai/comment_request.h"
#include "core/ai/file_replace.h"

namespace pimblet::ai {

using shell::Json;

Json to_json(const DailyUsage& usage) {
  Json out;
  out["date"] = usage.date;
  out["count"] = usage.count;
  return out;
}

Result<DailyUsage> read_daily_usage(const std::filesystem::path& app_data,
                                    const std::string& date) {
  DailyUsage none{date, 0};
  auto file = app_data / kUsageFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return Result<DailyUsage>::ok(none);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    std::string message = "Could not read AI usage file: ";
    message += error->message;
    g_error_free(error);
    return Result<DailyUsage>::fail(message);
  }
  Json stored = Json::parse(std::string_view(contents, length), nullptr, false);
  g_free(contents);
  if (!stored.is_object()) return Result<DailyUsage>::ok(none);
  auto stored_date = stored.find("date");
  auto stored_count = stored.find("count");
  if (stored_date == stored.end() || !stored_date->is_string() || stored_count == stored.end()) {
    return Result<DailyUsage>::ok(none);
  }
  auto count = as_u32(*stored_count);
  if (!count || *stored_date != date) return Result<DailyUsage>::ok(none);
  return Result<DailyUsage>::ok(DailyUsage{date, *count});
}

std::optional<AiError> check_daily_limit(const std::filesystem::path& app_data,
                                         const std::string& date, std::uint32_t limit) {
  if (limit == 0) return std::nullopt;
  auto usage = read_daily_usage(app_data, date);
  if (!usage) return provider_error(usage.error());
  if (usage.value().count >= limit) {
    return AiError{"daily_limit", "Daily AI call limit reached (" +
                                      std::to_string(usage.value().count) + "/" +
                                      std::to_string(limit) + " today)"};
  }
  return std::nullopt;
}

Status record_daily_usage(const std::filesystem::path& app_data, const std::string& date) {
  auto usage = read_daily_usage(app_data, date);
  if (!usage) return Status::fail(usage.error());
  DailyUsage next = usage.value();
  if (next.count < std::numeric_limits<std::uint32_t>::max()) ++next.count;
  std::error_code ec;
  std::filesystem::create_directories(app_data, ec);
  if (ec) return Status::fail("Could not create app data directory: " + ec.message());
  std::string text;
  try {
    text = to_json(next).dump(2);
  } catch (const Json::exception& e) {
    return Status::fail(std::string("Could not serialize AI usage: ") + e.what());
  }
  auto written = replace_file(app_data / kUsageFileName, text, 0644);
  if (!written) return Status::fail("Could not save AI usage file: " + written.error());
  return ok_status();
}

}  // namespace pimblet::ai
