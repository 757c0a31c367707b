#include "core/ai/key_file.h"

#include <glib.h>

#include <system_error>

#include "core/ai/file_replace.h"
#include "core/ai/unicode_text.h"

namespace pimblet::ai {

using shell::Json;

Result<Json> read_key_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return Result<Json>::ok(Json::object());
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    std::string message = "Could not read secrets file: ";
    message += error->message;
    g_error_free(error);
    return Result<Json>::fail(message);
  }
  std::string text(contents, length);
  g_free(contents);
  if (trim(text).empty()) return Result<Json>::ok(Json::object());
  Json keys;
  try {
    keys = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Result<Json>::fail("Could not parse secrets file: not valid JSON (at byte " +
                              std::to_string(e.byte) + ")");
  }
  if (!keys.is_object()) {
    return Result<Json>::fail("Could not parse secrets file: expected an object of keys");
  }
  for (const auto& [name, value] : keys.items()) {
    if (!value.is_string()) {
      return Result<Json>::fail("Could not parse secrets file: every key must be a string");
    }
  }
  return Result<Json>::ok(std::move(keys));
}

Status write_key_file(const std::filesystem::path& app_data, const Json& keys) {
  std::error_code ec;
  std::filesystem::create_directories(app_data, ec);
  if (ec) return Status::fail("Could not create app data directory: " + ec.message());
  std::string text;
  try {
    text = keys.dump(2);
  } catch (const Json::exception& e) {
    return Status::fail(std::string("Could not serialize secrets: ") + e.what());
  }
  auto written = replace_file(app_data / kKeyFileName, text, 0600);
  if (!written) return Status::fail("Could not save secrets file: " + written.error());
  return ok_status();
}

}  // namespace pimblet::ai
