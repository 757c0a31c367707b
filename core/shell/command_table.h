#pragma once
// The one name-to-handler table behind the page command channel. Arguments are
// checked here, once, before any handler runs; a handler only sees well-typed input.
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/result.h"

namespace pimblet::shell {

// Ordered: key order is part of some replies (app_info, rows by column).
using Json = nlohmann::ordered_json;

enum class ArgType { String, Boolean, Integer, Number, Array, Object, Any };

struct ArgSpec {
  std::string key;
  ArgType type;
  bool optional = false;  // optional arguments may be absent or null
};

// Settles one call exactly once; later calls are ignored. Safe to keep past the
// handler's return (asynchronous commands settle it from the main loop later). A refusal
// reaches `on_reject` as reply_text: whole and valid UTF-8. When `on_resolve` throws
// (a value it cannot send), the call is refused instead and one line is logged: no
// exception leaves a settle, which often runs inside a GLib callback.
class Reply {
 public:
  virtual ~Reply() = default;
  void resolve(Json value);
  // Resolves with a value already serialised by reply_json (a long answer is serialised
  // off the main loop).
  void resolve_json_text(const std::string& json_text);
  void reject(const std::string& message);
  void settle(Result<Json> result);
  bool settled() const { return settled_; }

 protected:
  virtual void on_resolve(Json value) = 0;
  // Replies that send JSON text take it as it is; others get the value back.
  virtual void on_resolve_json_text(const std::string& json_text) {
    on_resolve(Json::parse(json_text));
  }
  virtual void on_reject(std::string message) = 0;

 private:
  void send_or_refuse(const std::function<void()>& send);
  bool settled_ = false;
};
using ReplyPtr = std::shared_ptr<Reply>;

// Who is calling: the label of the window whose page sent the command.
struct CallContext {
  std::string window_label;
};

using SyncHandler = std::function<Result<Json>(const CallContext&, const Json& args)>;
using AsyncHandler = std::function<void(const CallContext&, const Json& args, ReplyPtr reply)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  AsyncHandler handler;
};

class CommandTable {
 public:
  void add(std::string name, std::vector<ArgSpec> args, SyncHandler handler);
  void add_async(std::string name, std::vector<ArgSpec> args, AsyncHandler handler);
  const Command* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command> commands_;
};

// Names a page may call. Anything outside it is refused even when the table knows it.
struct Permissions {
  std::set<std::string> allowed;
  bool allows(const std::string& name) const { return allowed.count(name) > 0; }
};

// `text` made fit to send to a page: invalid UTF-8 and NUL bytes (which would cut the
// text short at the C boundary) each become U+FFFD.
std::string reply_text(std::string_view text);

// `value` as JSON text; a string holding invalid UTF-8 is sent with U+FFFD in place of
// the bad bytes rather than throwing.
std::string reply_json(const Json& value);

// What a caught exception says, fit for a page: the JSON library's internal tag
// ("[json.exception.parse_error.101]") is replaced by plain words.
std::string exception_message(const std::exception& error);

// Returns an error message when `args` does not satisfy `spec`, in the shell's words: a
// missing or mistyped key, or a key the command does not take.
std::optional<std::string> check_args(const std::string& command, const std::vector<ArgSpec>& spec,
                                      const Json& args);

// Deepest nesting of arrays and objects a command's arguments may have (the arguments
// object itself is level 1). WebKit and the JSON library both recurse on nesting, so a
// deep value is refused before it is parsed.
inline constexpr int kMaxArgumentDepth = 64;

// Largest command message, as JSON text, the core reads. The largest a page sends on
// purpose is a still-picture avatar: seven pictures of at most 8 MB each, about 75 MB as
// base64. Longer messages are refused before they are parsed.
inline constexpr std::size_t kMaxMessageMegabytes = 80;
inline constexpr std::size_t kMaxMessageBytes = kMaxMessageMegabytes * 1024 * 1024;

// Messages up to this size are parsed at once; longer ones (pictures, tens of MB) on a
// worker thread, so the main loop keeps drawing and answering meanwhile.
inline constexpr std::size_t kParseInlineBytes = std::size_t{256} * 1024;

struct CommandMessage {
  std::string cmd;
  Json args;  // an object unless the page sent something else; check_args refuses that
};

// Reads the channel's message text `{"cmd": "...", "args": {...}}`; absent or null args
// become an empty object. Text longer than `max_bytes` or nested too deep is refused
// before it is parsed.
Result<CommandMessage> parse_command_message(std::string_view json_text,
                                             std::size_t max_bytes = kMaxMessageBytes);

// Reads a command's arguments given alone as JSON text (the automation interface takes
// them so) under the channel's limits and texts: too long or nested deeper than
// kMaxArgumentDepth is refused before it is parsed. Empty text is no arguments.
Result<Json> parse_command_args(std::string_view json_text);

// The refusal for a message of `bytes` over kMaxMessageBytes.
std::string message_too_large(std::size_t bytes);

// Permission check, lookup, argument check, then the handler. An exception thrown by a
// handler becomes the rejection text (see exception_message) and one log line.
void dispatch(const CommandTable& table, const Permissions& permissions, const CallContext& ctx,
              const std::string& name, const Json& args, const ReplyPtr& reply);

}  // namespace pimblet::shell
