#include "core/ai/provider_call.h"

#include "core/ai/unicode_text.h"
#include "core/net/http_client.h"

namespace pimblet::ai {

void call_provider(const ProviderRequest& request, Provider provider, std::uint32_t max_tokens,
                   ProviderCallback done, std::chrono::milliseconds limit) {
  net::HttpRequest http;
  http.method = "POST";
  http.url = request.url;
  http.headers = request.headers;
  http.json_body = request.body.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
  http.timeout = limit;
  net::send_request(std::move(http),
                    [provider, max_tokens, done = std::move(done)](net::HttpOutcome outcome) {
                      if (auto* failure = std::get_if<net::HttpFailure>(&outcome)) {
                        switch (failure->kind) {
                          case net::HttpFailureKind::Timeout:
                            return done(AiError{"timeout", "Request timed out"});
                          case net::HttpFailureKind::Connection:
                            return done(AiError{"offline", "Could not reach the AI endpoint"});
                          case net::HttpFailureKind::Other:
                            return done(provider_error(failure->message));
                        }
                      }
                      const auto& response = std::get<net::HttpResponse>(outcome);
                      // Bodies are read as text the way a lenient reader would: never failing on
                      // bytes.
                      std::string body = valid_utf8(response.body);
                      done(read_provider_answer(provider, response.status,
                                                net::status_text(response), body, max_tokens));
                    });
}

}  // namespace pimblet::ai
