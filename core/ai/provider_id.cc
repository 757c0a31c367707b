#include "core/ai/provider_id.h"

namespace pimblet::ai {

std::string_view provider_name(Provider provider) {
  switch (provider) {
    case Provider::Gemini:
      return "gemini";
    case Provider::Groq:
      return "groq";
    case Provider::OpenRouter:
      return "openrouter";
    case Provider::OpenAi:
      return "openai";
    case Provider::Anthropic:
      return "anthropic";
    case Provider::Ollama:
      return "ollama";
    case Provider::Custom:
      return "custom";
  }
  return "custom";
}

std::optional<Provider> parse_provider(std::string_view name) {
  for (Provider p : kProviders) {
    if (provider_name(p) == name) return p;
  }
  return std::nullopt;
}

std::string unknown_provider_error(const std::string& command, const std::string& key,
                                   std::string_view name) {
  std::string names;
  for (Provider p : kProviders) {
    if (!names.empty()) names += ", ";
    names += provider_name(p);
  }
  return "invalid args `" + key + "` for command `" + command + "`: unknown provider `" +
         std::string(name) + "`, expected one of " + names;
}

bool needs_key(Provider provider) {
  return provider != Provider::Ollama && provider != Provider::Custom;
}

std::string_view default_model(Provider provider) {
  switch (provider) {
    case Provider::Gemini:
      return "gemini-2.5-flash";
    case Provider::Groq:
      return "llama-3.3-70b-versatile";
    case Provider::OpenRouter:
      return "openrouter/free";
    case Provider::OpenAi:
      return "gpt-4o-mini";
    case Provider::Anthropic:
      return "claude-3-5-haiku-latest";
    case Provider::Ollama:
      return "llama3.2";
    case Provider::Custom:
      return "";
  }
  return "";
}

}  // namespace pimblet::ai
