#pragma once
// What the companion page asks for when it wants a comment: the service to use, the limits
// and what the user is doing. Read from the command's `request` argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/provider_id.h"
#include "core/shell/command_table.h"
#include "core/shell/result.h"

namespace pimblet::ai {

enum class Persona { Mix, Funny, Sad, Extraordinary, Caring };
enum class Mood { Funny, Sad, Extraordinary };

std::optional<Persona> parse_persona(std::string_view name);
std::string_view mood_name(Mood mood);
// The mood used when a reply names none that is known.
Mood default_mood(Persona persona);

// Token budget when the page gives none, and the range any budget is held to.
inline constexpr std::uint32_t kDefaultMaxTokens = 1500;
inline constexpr std::uint32_t kMinMaxTokens = 128;
inline constexpr std::uint32_t kMaxMaxTokens = 8192;
std::uint32_t clamp_max_tokens(std::optional<std::uint32_t> max_tokens);

inline constexpr const char* kUnknownDate = "unknown";

struct ActivityCommentRequest {
  Provider provider = Provider::Custom;
  std::string model;
  std::string base_url;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_calls_per_day;
  std::optional<std::string> local_date;
  bool enforce_daily_limit = false;
  std::string avatar_name;
  Persona persona = Persona::Mix;
  std::string category;
  std::string app_name;
  std::optional<std::string> sanitized_title;
  std::uint32_t streak_minutes = 0;
  std::string time_of_day;
  std::vector<std::string> recent_messages;
  std::vector<std::string> available_poses;
};

// Members the page must send are required; unknown members are ignored. The error is in
// the shell's argument wording, naming `command`.
Result<ActivityCommentRequest> read_comment_request(const shell::Json& value,
                                                    const std::string& command);

// An unsigned 32-bit integer, for the members and arguments that take one.
std::optional<std::uint32_t> as_u32(const shell::Json& value);

}  // namespace pimblet::ai
