#include "core/net/http_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "loopback_http.h"

namespace pimblet::net {
namespace {

using pimblet::testing::spin_until;

std::optional<HttpOutcome> send_and_wait(HttpRequest request) {
  std::optional<HttpOutcome> outcome;
  int calls = 0;
  send_request(std::move(request), [&](HttpOutcome o) {
    outcome = std::move(o);
    ++calls;
  });
  EXPECT_TRUE(spin_until([&] { return outcome.has_value(); }));
  // Nothing more arrives later (the time limit's timer is gone with the request).
  spin_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(calls, 1);
  return outcome;
}

TEST(HttpClient, PostsJsonWithHeadersAndReadsAnyStatus) {
  pimblet::testing::AnsweringServer server;
  server.answers["/v1/chat"] = {500, R"({"error":"overloaded"})"};
  HttpRequest request;
  request.method = "POST";
  request.url = server.url("/v1/chat?x=1");
  request.headers = {{"Authorization", "Bearer k"}, {"X-Extra", "yes"}};
  request.json_body = R"({"model":"m"})";
  auto outcome = send_and_wait(request);
  ASSERT_TRUE(outcome);
  auto* response = std::get_if<HttpResponse>(&*outcome);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->status, 500u);
  EXPECT_EQ(response->body, R"({"error":"overloaded"})");
  EXPECT_FALSE(is_success(response->status));
  EXPECT_EQ(status_text(*response), "HTTP 500 Internal Server Error");

  ASSERT_EQ(server.seen.size(), 1u);
  const auto& seen = server.seen[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.query, "x=1");
  EXPECT_EQ(seen.body, R"({"model":"m"})");
  EXPECT_EQ(seen.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(seen.headers.at("Authorization"), "Bearer k");
  EXPECT_EQ(seen.headers.at("X-Extra"), "yes");
}

TEST(HttpClient, TellsATimeOutFromAnUnreachableServer) {
  pimblet::testing::SilentServer silent;
  HttpRequest slow;
  slow.url = silent.url("/");
  slow.timeout = std::chrono::milliseconds(300);
  auto timed_out = send_and_wait(slow);
  ASSERT_TRUE(timed_out);
  auto* failure = std::get_if<HttpFailure>(&*timed_out);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->kind, HttpFailureKind::Timeout);
  EXPECT_EQ(failure->message, "The request timed out after 300 ms");
  EXPECT_EQ(silent.connections(), 1u);

  HttpRequest refused;
  refused.url = pimblet::testing::refused_url();
  auto unreachable = send_and_wait(refused);
  ASSERT_TRUE(unreachable);
  failure = std::get_if<HttpFailure>(&*unreachable);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->kind, HttpFailureKind::Connection);
  EXPECT_NE(failure->message.find("refused"), std::string::npos) << failure->message;

  for (const char* url : {"not a url", "file:///etc/passwd", "http://"}) {
    HttpRequest bad;
    bad.url = url;
    auto invalid = send_and_wait(bad);
    ASSERT_TRUE(invalid);
    failure = std::get_if<HttpFailure>(&*invalid);
    ASSERT_NE(failure, nullptr) << url;
    EXPECT_EQ(failure->kind, HttpFailureKind::Other);
    EXPECT_EQ(failure->message.rfind("Invalid URL: ", 0), 0u) << failure->message;
  }
}

TEST(HttpClient, RequestsInFlightTogetherKeepTheirOwnAnswers) {
  pimblet::testing::AnsweringServer server;
  server.answers["/a"] = {200, "A"};
  server.answers["/b"] = {201, "B"};
  pimblet::testing::SilentServer silent;
  std::map<std::string, std::string> got;
  for (std::string path : {"/a", "/b", "/missing"}) {
    HttpRequest request;
    request.url = server.url(path);
    send_request(request, [&got, path](HttpOutcome o) {
      auto& r = std::get<HttpResponse>(o);
      got[path] = std::to_string(r.status) + " " + r.body;
    });
  }
  HttpRequest hanging;
  hanging.url = silent.url("/");
  hanging.timeout = std::chrono::milliseconds(400);
  send_request(hanging,
               [&got](HttpOutcome o) { got["silent"] = std::get<HttpFailure>(o).message; });
  ASSERT_TRUE(spin_until([&] { return got.size() == 4; }));
  EXPECT_EQ(got["/a"], "200 A");
  EXPECT_EQ(got["/b"], "201 B");
  EXPECT_EQ(got["/missing"], "404 ");
  EXPECT_EQ(got["silent"], "The request timed out after 400 ms");
}

}  // namespace
}  // namespace pimblet::net
