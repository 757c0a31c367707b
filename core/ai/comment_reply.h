#pragma once
// Reading whatever a model answered into one comment that fits a small speech bubble.
// Tolerant by design: fences, prose around the JSON, raw line breaks in it and unknown
// moods are survived, and text that is not JSON at all still becomes the message.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/comment_request.h"

namespace pimblet::ai {

struct ActivityComment {
  Mood mood = Mood::Extraordinary;
  std::string message;              // may be empty
  std::optional<std::string> pose;  // one of the available poses, as written there
  std::optional<std::string> model;
};

inline constexpr std::size_t kMaxMessageWords = 10;
inline constexpr std::size_t kMaxMessageChars = 60;

// One line, no surrounding quotes, at most 10 words and 60 characters (a longer one is cut
// at a word where it can be and ends in "…").
std::string clean_message(std::string_view text);

ActivityComment parse_comment(std::string_view reply, Persona persona,
                              const std::vector<std::string>& available_poses);

}  // namespace pimblet::ai
