#pragma once
// Where the hosted language-model services answer, and the site OpenRouter is told the
// requests come from. Paths are added per service by the request builder.
namespace pimblet::ai {

inline constexpr const char* kGeminiApi = "https://generativelanguage.googleapis.com";
inline constexpr const char* kGroqApi = "https://api.groq.com";
inline constexpr const char* kOpenRouterApi = "https://openrouter.ai";
inline constexpr const char* kOpenAiApi = "https://api.openai.com";
inline constexpr const char* kAnthropicApi = "https://api.anthropic.com";
// Ollama's own default: plain HTTP on this machine.
inline constexpr const char* kOllamaLocalBase = "http://127.0.0.1:11434";
// Sent as OpenRouter's "http-referer"; the project page's site (see kProjectPage).
inline constexpr const char* kRefererSite = "https://pimblet.app";
inline constexpr const char* kRefererTitle = "Pimblet";

}  // namespace pimblet::ai
