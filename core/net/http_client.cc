#include "core/net/http_client.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string_view>

namespace pimblet::net {

namespace {

struct Pending {
  SoupSession* session = nullptr;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  guint timer = 0;
  bool timed_out = false;
  std::chrono::milliseconds timeout{0};
  HttpCallback done;

  ~Pending() {
    if (timer != 0) {
      GSource* source =
          g_main_context_find_source_by_id(g_main_context_get_thread_default(), timer);
      if (source) g_source_destroy(source);
    }
    if (message) g_object_unref(message);
    if (cancellable) g_object_unref(cancellable);
    if (session) g_object_unref(session);
  }
};

std::string limit_text(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

HttpFailureKind kind_of(const GError* error, bool timed_out) {
  if (timed_out || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return HttpFailureKind::Timeout;
  }
  if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) {
    return HttpFailureKind::Connection;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
        return HttpFailureKind::Connection;
      default:
        break;
    }
  }
  return HttpFailureKind::Other;
}

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (body == nullptr) {
    HttpFailureKind kind = kind_of(error, pending->timed_out);
    std::string message = kind == HttpFailureKind::Timeout
                              ? "The request timed out after " + limit_text(pending->timeout)
                              : std::string(error ? error->message : "the request failed");
    if (error) g_error_free(error);
    pending->done(HttpFailure{kind, std::move(message)});
    return;
  }
  HttpResponse response;
  response.status = soup_message_get_status(pending->message);
  const char* reason = soup_message_get_reason_phrase(pending->message);
  response.reason = reason ? reason : "";
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  response.body.assign(bytes ? bytes : "", size);
  g_bytes_unref(body);
  pending->done(std::move(response));
}

// Sources go to the context libsoup answers on: the caller's thread-default one.
guint attach(GSource* source, GSourceFunc function, gpointer data) {
  g_source_set_callback(source, function, data, nullptr);
  guint id = g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
  return id;
}

bool is_web_uri(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  return scheme &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
         host && *host;
}

// Answer later, as for every other outcome, so callers see one behaviour.
void fail_later(HttpCallback done, std::string message) {
  using Later = std::pair<HttpCallback, std::string>;
  attach(
      g_idle_source_new(),
      +[](gpointer data) -> gboolean {
        std::unique_ptr<Later> later(static_cast<Later*>(data));
        later->first(HttpFailure{HttpFailureKind::Other, std::move(later->second)});
        return G_SOURCE_REMOVE;
      },
      new Later(std::move(done), std::move(message)));
}

bool is_token_char(unsigned char c) {
  return g_ascii_isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// libsoup takes any bytes as a header; a line break in one would split the request. The
// value is never quoted back: it may be a key.
std::optional<std::string> header_problem(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    bool name_ok = !name.empty();
    for (unsigned char c : name) name_ok = name_ok && is_token_char(c);
    if (!name_ok) return "Invalid HTTP header name `" + name + "`";
    for (unsigned char c : value) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) {
        return "Invalid HTTP header value for `" + name + "`";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_success(unsigned status) { return status >= 200 && status < 300; }

std::string status_text(const HttpResponse& response) {
  std::string text = "HTTP " + std::to_string(response.status);
  if (!response.reason.empty()) text += " " + response.reason;
  return text;
}

void send_request(HttpRequest request, HttpCallback done) {
  if (auto bad = header_problem(request.headers)) {
    fail_later(std::move(done), std::move(*bad));
    return;
  }
  GError* error = nullptr;
  GUri* uri = g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (uri == nullptr || !is_web_uri(uri)) {
    std::string message = "Invalid URL: ";
    message += error ? error->message : "not an http or https address";
    if (error) g_error_free(error);
    if (uri) g_uri_unref(uri);
    fail_later(std::move(done), std::move(message));
    return;
  }

  auto* pending = new Pending;
  pending->timeout = request.timeout;
  pending->done = std::move(done);
  pending->session = soup_session_new();
  pending->message = soup_message_new_from_uri(request.method.c_str(), uri);
  g_uri_unref(uri);
  SoupMessageHeaders* headers = soup_message_get_request_headers(pending->message);
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.json_body) {
    GBytes* body = g_bytes_new(request.json_body->data(), request.json_body->size());
    soup_message_set_request_body_from_bytes(pending->message, "application/json", body);
    g_bytes_unref(body);
  }
  pending->cancellable = g_cancellable_new();
  // One limit for the whole exchange: when it runs out the request is cancelled and the
  // cancellation reported as a time-out.
  pending->timer = attach(
      g_timeout_source_new(static_cast<guint>(request.timeout.count())),
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        p->timer = 0;
        p->timed_out = true;
        g_cancellable_cancel(p->cancellable);
        return G_SOURCE_REMOVE;
      },
      pending);
  soup_session_send_and_read_async(pending->session, pending->message, G_PRIORITY_DEFAULT,
                                   pending->cancellable, on_sent, pending);
}

}  // namespace pimblet::net
