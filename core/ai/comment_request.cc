#include "core/ai/comment_request.h"

#include <algorithm>
#include <limits>

namespace pimblet::ai {

using shell::Json;

std::optional<Persona> parse_persona(std::string_view name) {
  if (name == "mix") return Persona::Mix;
  if (name == "funny") return Persona::Funny;
  if (name == "sad") return Persona::Sad;
  if (name == "extraordinary") return Persona::Extraordinary;
  if (name == "caring") return Persona::Caring;
  return std::nullopt;
}

std::string_view mood_name(Mood mood) {
  switch (mood) {
    case Mood::Funny:
      return "funny";
    case Mood::Sad:
      return "sad";
    case Mood::Extraordinary:
      return "extraordinary";
  }
  return "extraordinary";
}

Mood default_mood(Persona persona) {
  switch (persona) {
    case Persona::Funny:
    case Persona::Caring:
      return Mood::Funny;
    case Persona::Sad:
      return Mood::Sad;
    case Persona::Mix:
    case Persona::Extraordinary:
      return Mood::Extraordinary;
  }
  return Mood::Extraordinary;
}

std::uint32_t clamp_max_tokens(std::optional<std::uint32_t> max_tokens) {
  if (!max_tokens) return kDefaultMaxTokens;
  return std::clamp(*max_tokens, kMinMaxTokens, kMaxMaxTokens);
}

std::optional<std::uint32_t> as_u32(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(n);
    }
  }
  return std::nullopt;
}

namespace {

class Reader {
 public:
  Reader(const Json& object, std::string command) : object_(object), command_(std::move(command)) {}

  const Json* find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  bool present(const char* key) const {
    const Json* v = find(key);
    return v != nullptr && !v->is_null();
  }
  void fail(const char* key, const std::string& what) {
    if (!error_) {
      error_ = "invalid args `request` for command `" + command_ + "`: `" + key + "` " + what;
    }
  }
  std::string string(const char* key) {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) {
      fail(key, "is missing");
      return {};
    }
    if (!v->is_string()) {
      fail(key, "must be a string");
      return {};
    }
    return v->get<std::string>();
  }
  std::optional<std::string> optional_string(const char* key) {
    if (!present(key)) return std::nullopt;
    if (!find(key)->is_string()) {
      fail(key, "must be a string or null");
      return std::nullopt;
    }
    return find(key)->get<std::string>();
  }
  std::optional<std::uint32_t> optional_u32(const char* key) {
    if (!present(key)) return std::nullopt;
    auto n = as_u32(*find(key));
    if (!n) fail(key, "must be an unsigned 32-bit integer or null");
    return n;
  }
  std::uint32_t u32(const char* key) {
    if (!present(key)) {
      fail(key, "is missing");
      return 0;
    }
    return optional_u32(key).value_or(0);
  }
  bool boolean(const char* key) {
    if (!present(key)) return false;
    if (!find(key)->is_boolean()) {
      fail(key, "must be a boolean");
      return false;
    }
    return find(key)->get<bool>();
  }
  std::vector<std::string> strings(const char* key, bool required) {
    if (!present(key)) {
      if (required) fail(key, "is missing");
      return {};
    }
    const Json& v = *find(key);
    std::vector<std::string> out;
    bool ok = v.is_array();
    if (ok) {
      for (const auto& item : v) {
        if (!item.is_string()) {
          ok = false;
          break;
        }
        out.push_back(item.get<std::string>());
      }
    }
    if (!ok) fail(key, "must be an array of strings");
    return out;
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json& object_;
  std::string command_;
  std::optional<std::string> error_;
};

}  // namespace

Result<ActivityCommentRequest> read_comment_request(const Json& value, const std::string& command) {
  if (!value.is_object()) {
    return Result<ActivityCommentRequest>::fail("invalid args `request` for command `" + command +
                                                "`: expected an object");
  }
  Reader r(value, command);
  ActivityCommentRequest request;
  std::string provider = r.string("provider");
  if (!r.error()) {
    if (auto p = parse_provider(provider)) {
      request.provider = *p;
    } else {
      return Result<ActivityCommentRequest>::fail(
          unknown_provider_error(command, "request", provider));
    }
  }
  request.model = r.string("model");
  request.base_url = r.string("baseUrl");
  request.max_tokens = r.optional_u32("maxTokens");
  request.max_calls_per_day = r.optional_u32("maxCallsPerDay");
  request.local_date = r.optional_string("localDate");
  request.enforce_daily_limit = r.boolean("enforceDailyLimit");
  request.avatar_name = r.string("avatarName");
  std::string persona = r.string("persona");
  if (!r.error()) {
    if (auto p = parse_persona(persona)) {
      request.persona = *p;
    } else {
      r.fail("persona", "must be one of mix, funny, sad, extraordinary, caring");
    }
  }
  request.category = r.string("category");
  request.app_name = r.string("appName");
  request.sanitized_title = r.optional_string("sanitizedTitle");
  request.streak_minutes = r.u32("streakMinutes");
  request.time_of_day = r.string("timeOfDay");
  request.recent_messages = r.strings("recentMessages", true);
  request.available_poses = r.strings("availablePoses", false);
  if (r.error()) return Result<ActivityCommentRequest>::fail(*r.error());
  return Result<ActivityCommentRequest>::ok(std::move(request));
}

}  // namespace pimblet::ai
