#pragma once
// The two prompts that ask a model for one short comment in a JSON envelope. Pure.
#include <string>

#include "core/ai/comment_request.h"

namespace pimblet::ai {

struct Prompts {
  std::string system;
  std::string user;
};

Prompts build_prompts(const ActivityCommentRequest& request);

// The connection test's fixed prompts.
inline constexpr const char* kTestSystemPrompt =
    "Reply with ONLY valid JSON: {\"mood\":\"funny\",\"message\":\"Hello from Pimblet!\"}";
inline constexpr const char* kTestUserPrompt = "Connection test. Say hello in one short sentence.";

}  // namespace pimblet::ai
