#include "core/shell/command_table.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "core/app/identity.h"
#include "core/shell/log.h"

namespace pimblet::shell {

std::string reply_text(std::string_view text) {
  // g_utf8_make_valid treats a NUL inside the given length as invalid, so it becomes
  // U+FFFD too.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string reply_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string exception_message(const std::exception& error) {
  std::string_view what = error.what();
  // "[json.exception.<kind>.<id>] <detail>"
  constexpr std::string_view kTag = "[json.exception.";
  if (dynamic_cast<const nlohmann::json::exception*>(&error) == nullptr ||
      !what.starts_with(kTag)) {
    return reply_text(what);
  }
  auto end = what.find("] ");
  std::string_view detail = end == std::string_view::npos ? what : what.substr(end + 2);
  std::string_view kind = what.substr(kTag.size());
  std::string plain;
  if (kind.starts_with("parse_error")) {
    plain = "the text is not valid JSON (" + std::string(detail) + ")";
  } else if (kind.starts_with("type_error") && detail.find("UTF-8") != std::string_view::npos) {
    plain = "a text is not valid UTF-8 (" + std::string(detail) + ")";
  } else if (kind.starts_with("type_error")) {
    plain = "a value has the wrong type (" + std::string(detail) + ")";
  } else if (kind.starts_with("out_of_range")) {
    plain = "a value is out of range (" + std::string(detail) + ")";
  } else {
    plain = std::string(detail);
  }
  return reply_text(plain);
}

namespace {

void log_failed_reply(std::string_view why) {
  log::error(identity::kLogTarget,
             "[APP] A command's answer could not be sent: " + std::string(why));
}

}  // namespace

void Reply::resolve(Json value) {
  if (settled_) return;
  settled_ = true;
  send_or_refuse([&] { on_resolve(std::move(value)); });
}

void Reply::resolve_json_text(const std::string& json_text) {
  if (settled_) return;
  settled_ = true;
  send_or_refuse([&] { on_resolve_json_text(json_text); });
}

void Reply::send_or_refuse(const std::function<void()>& send) {
  try {
    send();
    return;
  } catch (const std::exception& e) {
    std::string why = exception_message(e);
    log_failed_reply(why);
    try {
      on_reject("the answer could not be sent: " + why);
    } catch (...) {
      // Logged above; nothing more can reach the page.
    }
  } catch (...) {
    log_failed_reply("unknown error");
  }
}

void Reply::reject(const std::string& message) {
  if (settled_) return;
  settled_ = true;
  try {
    on_reject(reply_text(message));
  } catch (const std::exception& e) {
    log_failed_reply(exception_message(e));
  } catch (...) {
    log_failed_reply("unknown error");
  }
}

void Reply::settle(Result<Json> result) {
  if (result) {
    resolve(std::move(result.value()));
  } else {
    reject(result.error());
  }
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, SyncHandler handler) {
  add_async(
      std::move(name), std::move(args),
      [handler = std::move(handler)](const CallContext& ctx, const Json& a, const ReplyPtr& reply) {
        reply->settle(handler(ctx, a));
      });
}

void CommandTable::add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler) {
  Command command{name, std::move(args), std::move(handler)};
  commands_[std::move(name)] = std::move(command);
}

const Command* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Number:
      return "a number";
    case ArgType::Array:
      return "an array";
    case ArgType::Object:
      return "an object";
    case ArgType::Any:
      return "a value";
  }
  return "a value";
}

bool matches(ArgType type, const Json& v) {
  switch (type) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Boolean:
      return v.is_boolean();
    case ArgType::Integer:
      if (v.is_number_integer()) return true;
      // JavaScript has one number type: 3.0 arrives as a float but is an integer.
      return v.is_number_float() && v.get<double>() == static_cast<double>(v.get<long long>());
    case ArgType::Number:
      return v.is_number();
    case ArgType::Array:
      return v.is_array();
    case ArgType::Object:
      return v.is_object();
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_args(const std::string& command, const std::vector<ArgSpec>& spec,
                                      const Json& args) {
  if (!args.is_object()) {
    return "invalid args for command `" + command + "`: expected one object of arguments";
  }
  for (const auto& arg : spec) {
    auto it = args.find(arg.key);
    if (it == args.end() || it->is_null()) {
      if (arg.optional) continue;
      return "invalid args `" + arg.key + "` for command `" + command + "`: command " + command +
             " missing required key " + arg.key;
    }
    if (!matches(arg.type, *it)) {
      return "invalid args `" + arg.key + "` for command `" + command + "`: expected " +
             type_name(arg.type) + ", got " + std::string(it->type_name());
    }
  }
  for (const auto& [key, _] : args.items()) {
    bool known = std::any_of(spec.begin(), spec.end(),
                             [&key = key](const ArgSpec& arg) { return arg.key == key; });
    if (!known) {
      return "invalid args `" + key + "` for command `" + command + "`: command " + command +
             " does not take key " + key;
    }
  }
  return std::nullopt;
}

namespace {

// True when arrays and objects in the JSON text nest deeper than `limit`. Scans the text,
// so a value too deep to parse safely is never parsed.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string message_too_large(std::size_t bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  char text[160];
  std::snprintf(text, sizeof text, "a command message may be at most %zu MB; this one is %.1f MB",
                kMaxMessageMegabytes, static_cast<double>(bytes) / kMiB);
  return text;
}

namespace {

std::string too_deep_text() {
  return "invalid args: arguments may nest at most " + std::to_string(kMaxArgumentDepth) +
         " levels deep";
}

}  // namespace

Result<Json> parse_command_args(std::string_view json_text) {
  if (json_text.empty()) return Result<Json>::ok(Json::object());
  if (json_text.size() > kMaxMessageBytes) {
    return Result<Json>::fail(message_too_large(json_text.size()));
  }
  if (nests_deeper_than(json_text, kMaxArgumentDepth)) return Result<Json>::fail(too_deep_text());
  try {
    return Result<Json>::ok(Json::parse(json_text));
  } catch (const Json::parse_error& e) {
    return Result<Json>::fail("invalid args: " + exception_message(e));
  }
}

Result<CommandMessage> parse_command_message(std::string_view json_text, std::size_t max_bytes) {
  if (json_text.size() > max_bytes) {
    return Result<CommandMessage>::fail(max_bytes == kMaxMessageBytes
                                            ? message_too_large(json_text.size())
                                            : "a command message may be at most " +
                                                  std::to_string(max_bytes) + " bytes");
  }
  // The message object wraps the arguments: one level more than they may use.
  if (nests_deeper_than(json_text, kMaxArgumentDepth + 1)) {
    return Result<CommandMessage>::fail(too_deep_text());
  }
  Json message;
  try {
    message = Json::parse(json_text);
  } catch (const Json::parse_error& e) {
    std::string_view what = e.what();
    // JSON.stringify writes a lone surrogate (half of a UTF-16 pair) as an escape that
    // stands for no character at all.
    if (what.find("surrogate") != std::string_view::npos) {
      return Result<CommandMessage>::fail(
          "a command message holds text that is not valid Unicode (a lone surrogate)");
    }
    if (what.find("UTF-8") != std::string_view::npos) {
      return Result<CommandMessage>::fail("a command message holds text that is not valid UTF-8");
    }
    return Result<CommandMessage>::fail("a command message must be valid JSON text");
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    return Result<CommandMessage>::fail("a command message must be an object with a string `cmd`");
  }
  CommandMessage out;
  out.cmd = message["cmd"].get<std::string>();
  auto args = message.find("args");
  if (args != message.end() && !args->is_null()) {
    out.args = std::move(*args);
  } else {
    out.args = Json::object();
  }
  return Result<CommandMessage>::ok(std::move(out));
}

void dispatch(const CommandTable& table, const Permissions& permissions, const CallContext& ctx,
              const std::string& name, const Json& args, const ReplyPtr& reply) {
  const Command* command = table.find(name);
  if (command == nullptr) {
    reply->reject("unknown command `" + name + "`");
    return;
  }
  if (!permissions.allows(name)) {
    reply->reject("`" + name + "` is not allowed for window `" + ctx.window_label +
                  "` by its permission set");
    return;
  }
  if (auto error = check_args(name, command->args, args)) {
    reply->reject(*error);
    return;
  }
  try {
    command->handler(ctx, args, reply);
  } catch (const std::exception& e) {
    std::string why = exception_message(e);
    log::error(identity::kLogTarget, "[APP] Command `" + name + "` failed: " + why);
    reply->reject(why);
  } catch (...) {
    log::error(identity::kLogTarget, "[APP] Command `" + name + "` failed: unknown error");
    reply->reject("`" + name + "` failed for an unknown reason");
  }
}

}  // namespace pimblet::shell
