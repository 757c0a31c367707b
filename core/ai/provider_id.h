#pragma once
// The seven language-model services, their wire names and their defaults.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pimblet::ai {

enum class Provider { Gemini, Groq, OpenRouter, OpenAi, Anthropic, Ollama, Custom };

inline constexpr std::array<Provider, 7> kProviders = {
    Provider::Gemini,    Provider::Groq,   Provider::OpenRouter, Provider::OpenAi,
    Provider::Anthropic, Provider::Ollama, Provider::Custom};

// "gemini", "groq", "openrouter", "openai", "anthropic", "ollama", "custom".
std::string_view provider_name(Provider provider);
std::optional<Provider> parse_provider(std::string_view name);
// The shell's argument error for a name that is not one of the seven.
std::string unknown_provider_error(const std::string& command, const std::string& key,
                                   std::string_view name);

// The local services need no key; the hosted ones do.
bool needs_key(Provider provider);
// Used when the model is blank; empty for "custom", which has none.
std::string_view default_model(Provider provider);

}  // namespace pimblet::ai
