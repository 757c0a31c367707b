#include "core/ai/comment_prompt.h"

#include "core/ai/unicode_text.h"

namespace pimblet::ai {

namespace {

const char* mood_instruction(Persona persona) {
  switch (persona) {
    case Persona::Mix:
      return "Choose whichever fits best right now: funny (witty/observational), sad "
             "(dramatically/playfully melancholy), or extraordinary (cosmic/philosophical).";
    case Persona::Funny:
      return "Keep the mood \"funny\" with playful, witty desktop humor.";
    case Persona::Sad:
      return "Keep the mood \"sad\" with dramatic, theatrical, or playfully emo humor.";
    case Persona::Extraordinary:
      return "Keep the mood \"extraordinary\" with poetic, cosmic, or mind-bending observations.";
    case Persona::Caring:
      return "Be warm, supportive, and caring (and set \"mood\" to \"funny\").";
  }
  return "";
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

Prompts build_prompts(const ActivityCommentRequest& request) {
  Prompts prompts;
  std::string& system = prompts.system;
  system = "You are " + request.avatar_name +
           ", a tiny expressive companion living on the user's desktop.";
  if (!request.available_poses.empty()) {
    system +=
        " Respond with ONLY valid JSON matching: "
        "{\"mood\":\"funny\"|\"sad\"|\"extraordinary\",\"pose\":\"<one pose id from "
        "availablePoses>\",\"message\":\"...\"}. Available poses: [" +
        joined(request.available_poses, ", ") +
        "]. Pick the pose id that best acts out your message.";
  } else {
    system +=
        " Respond with ONLY valid JSON matching: "
        "{\"mood\":\"funny\"|\"sad\"|\"extraordinary\",\"message\":\"...\"}.";
  }
  system +=
      " Keep \"message\" to ONE short punchy sentence of 30-60 characters and at most 10 words, "
      "suitable for a tiny speech bubble. ";
  system += mood_instruction(request.persona);
  system += " Never repeat recent messages.";

  std::string& user = prompts.user;
  user = "The user has been in \"" + request.app_name + "\" (category: " + request.category +
         ") for about " + std::to_string(request.streak_minutes) + " minutes during the " +
         request.time_of_day + ".\n";
  if (request.sanitized_title && !trim(*request.sanitized_title).empty()) {
    user += "Window title: " + *request.sanitized_title + "\n";
  }
  if (!request.recent_messages.empty()) {
    user +=
        "Avoid repeating these recent lines:\n- " + joined(request.recent_messages, "\n- ") + "\n";
  }
  user += "Write one fresh reaction.";
  return prompts;
}

}  // namespace pimblet::ai
