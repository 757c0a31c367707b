#pragma once
// Real HTTP servers on 127.0.0.1 for the network tests, served from the test's own main
// context: one that answers by path, one that accepts connections and never answers,
// and a port that refuses connections.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace pimblet::testing {

// Runs the default main context until `done()` or the limit; false on the limit.
template <class Done>
bool spin_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

class AnsweringServer {
 public:
  struct Answer {
    unsigned status = 200;
    std::string body;
  };
  struct Seen {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::map<std::string, std::string> headers;
  };

  AnsweringServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, handle, this, nullptr);
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~AnsweringServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  std::string url(const std::string& path_and_query) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path_and_query;
  }

  std::map<std::string, Answer> answers;  // by path; anything else is a 404
  std::vector<Seen> seen;

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<AnsweringServer*>(data);
    Seen seen;
    seen.method = soup_server_message_get_method(msg);
    seen.path = path;
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    seen.query = query ? query : "";
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (body && body->data) seen.body.assign(body->data, static_cast<std::size_t>(body->length));
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) seen.headers[name] = value;
    self->seen.push_back(std::move(seen));

    auto it = self->answers.find(path);
    if (it == self->answers.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    soup_server_message_set_status(msg, it->second.status, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY,
                                     it->second.body.data(), it->second.body.size());
  }

  SoupServer* server_ = nullptr;
  guint port_ = 0;
};

// Accepts connections and keeps them open without ever answering.
class SilentServer {
 public:
  SilentServer() {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service_, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                    gpointer data) -> gboolean {
                       static_cast<SilentServer*>(data)->held_.push_back(
                           G_SOCKET_CONNECTION(g_object_ref(connection)));
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service_);
  }
  ~SilentServer() {
    for (auto* c : held_) g_object_unref(c);
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  std::string url(const std::string& path_and_query) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path_and_query;
  }
  std::size_t connections() const { return held_.size(); }

 private:
  GSocketService* service_ = nullptr;
  guint16 port_ = 0;
  std::vector<GSocketConnection*> held_;
};

// A loopback port nobody listens on: bound once to learn a free number, then released.
inline std::string refused_url() {
  GSocketListener* listener = g_socket_listener_new();
  guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  g_socket_listener_close(listener);
  g_object_unref(listener);
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace pimblet::testing
