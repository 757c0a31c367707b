// The request each service gets: address, headers in order, body, and the refusals.
#include <gtest/gtest.h>

#include "core/ai/provider_request.h"

namespace pimblet::ai {
namespace {

using shell::Json;
using Headers = std::vector<std::pair<std::string, std::string>>;

ProviderRequest built(Provider provider, const std::string& model, const std::string& base,
                      std::optional<std::string> key) {
  auto r = build_provider_request(provider, model, base, 300, key, "SYS", "USER");
  EXPECT_TRUE(std::holds_alternative<ProviderRequest>(r))
      << (std::holds_alternative<AiError>(r) ? std::get<AiError>(r).text() : "");
  return std::holds_alternative<ProviderRequest>(r) ? std::get<ProviderRequest>(r)
                                                    : ProviderRequest{};
}

const std::string kChatBody =
    R"({"model":"M","temperature":0.9,"max_tokens":300,"messages":[{"role":"system","content":"SYS"},{"role":"user","content":"USER"}]})";

TEST(BuildProviderRequest, EveryProvider) {
  struct Case {
    Provider provider;
    std::string model, base;
    std::optional<std::string> key;
    std::string url;
    Headers headers;
    std::string body;
  };
  for (
      const auto& c : std::vector<Case>{
          {Provider::Gemini,
           "M",
           "ignored",
           " k1 ",
           "https://generativelanguage.googleapis.com/v1beta/models/M:generateContent",
           {{"x-goog-api-key", "k1"}},
           R"({"systemInstruction":{"parts":[{"text":"SYS"}]},"contents":[{"role":"user","parts":[{"text":"USER"}]}],"generationConfig":{"temperature":0.9,"maxOutputTokens":300}})"},
          {Provider::Groq,
           "M",
           "",
           "k2",
           "https://api.groq.com/openai/v1/chat/completions",
           {{"authorization", "Bearer k2"}},
           kChatBody},
          {Provider::OpenRouter,
           "M",
           "",
           "k3",
           "https://openrouter.ai/api/v1/chat/completions",
           {{"authorization", "Bearer k3"},
            {"http-referer", "https://pimblet.app"},
            {"x-title", "Pimblet"}},
           kChatBody},
          {Provider::OpenAi,
           "M",
           "",
           "k4",
           "https://api.openai.com/v1/chat/completions",
           {{"authorization", "Bearer k4"}},
           kChatBody},
          {Provider::Anthropic,
           "M",
           "",
           "k5",
           "https://api.anthropic.com/v1/messages",
           {{"x-api-key", "k5"}, {"anthropic-version", "2023-06-01"}},
           R"({"model":"M","max_tokens":300,"system":"SYS","messages":[{"role":"user","content":"USER"}]})"},
          {Provider::Ollama,
           "M",
           "",
           "never-sent",
           "http://127.0.0.1:11434/api/chat",
           {},
           R"({"model":"M","stream":false,"options":{"temperature":0.9,"num_predict":300},"messages":[{"role":"system","content":"SYS"},{"role":"user","content":"USER"}]})"},
          {Provider::Custom,
           "M",
           "https://llm.example/v1",
           "k7",
           "https://llm.example/v1/chat/completions",
           {{"authorization", "Bearer k7"}},
           kChatBody},
      }) {
    ProviderRequest r = built(c.provider, c.model, c.base, c.key);
    EXPECT_EQ(r.url, c.url) << provider_name(c.provider);
    EXPECT_EQ(r.headers, c.headers) << provider_name(c.provider);
    EXPECT_EQ(r.body.dump(), c.body) << provider_name(c.provider);
  }
}

TEST(BuildProviderRequest, BaseAddressesAndBlankModels) {
  struct Case {
    Provider provider;
    std::string model, base;
    std::optional<std::string> key;
    std::string url, model_sent;
    Headers headers;
  };
  for (const auto& c : std::vector<Case>{
           {Provider::Ollama,
            "",
            " http://gpu:11434/// ",
            std::nullopt,
            "http://gpu:11434/api/chat",
            "llama3.2",
            {}},
           {Provider::Ollama,
            "m",
            "http://gpu:11434/api/chat//",
            std::nullopt,
            "http://gpu:11434/api/chat",
            "m",
            {}},
           {Provider::Ollama, "m", " / ", std::nullopt, "http://127.0.0.1:11434/api/chat", "m", {}},
           {Provider::Custom,
            " m ",
            "http://h/v1/chat/completions/",
            std::nullopt,
            "http://h/v1/chat/completions",
            "m",
            {}},
           {Provider::Custom, "m", "http://h/v1", "   ", "http://h/v1/chat/completions", "m", {}},
           {Provider::OpenAi,
            "  ",
            "",
            "k",
            "https://api.openai.com/v1/chat/completions",
            "gpt-4o-mini",
            {{"authorization", "Bearer k"}}},
           {Provider::Gemini,
            "",
            "",
            "k",
            "https://generativelanguage.googleapis.com/v1beta/models/"
            "gemini-2.5-flash:generateContent",
            "",
            {{"x-goog-api-key", "k"}}},
           {Provider::Groq,
            "\t",
            "",
            "k",
            "https://api.groq.com/openai/v1/chat/completions",
            "llama-3.3-70b-versatile",
            {{"authorization", "Bearer k"}}},
           {Provider::OpenRouter,
            "",
            "",
            "k",
            "https://openrouter.ai/api/v1/chat/completions",
            "openrouter/free",
            {{"authorization", "Bearer k"},
             {"http-referer", "https://pimblet.app"},
             {"x-title", "Pimblet"}}},
           {Provider::Anthropic,
            "",
            "",
            "k",
            "https://api.anthropic.com/v1/messages",
            "claude-3-5-haiku-latest",
            {{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}}},
       }) {
    ProviderRequest r = built(c.provider, c.model, c.base, c.key);
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.headers, c.headers) << c.url;
    if (!c.model_sent.empty()) EXPECT_EQ(r.body["model"], c.model_sent) << c.url;
  }
}

TEST(BuildProviderRequest, Refusals) {
  struct Case {
    Provider provider;
    std::string model, base;
    std::optional<std::string> key;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {Provider::Custom, "  ", "http://h", "k", "provider_error: Model name cannot be empty"},
           {Provider::Custom, "m", " /// ", "k",
            "provider_error: Custom provider requires a Base URL"},
           {Provider::Gemini, "", "", std::nullopt,
            "missing_key: No API key is saved for this provider"},
           {Provider::Groq, "", "", " \n ", "missing_key: No API key is saved for this provider"},
           {Provider::OpenRouter, "", "", "", "missing_key: No API key is saved for this provider"},
           {Provider::OpenAi, "", "", std::nullopt,
            "missing_key: No API key is saved for this provider"},
           {Provider::Anthropic, "", "", std::nullopt,
            "missing_key: No API key is saved for this provider"},
       }) {
    auto r = build_provider_request(c.provider, c.model, c.base, 300, c.key, "S", "U");
    ASSERT_TRUE(std::holds_alternative<AiError>(r)) << c.error;
    EXPECT_EQ(std::get<AiError>(r).text(), c.error);
  }
}

}  // namespace
}  // namespace pimblet::ai
