#pragma once
// The one name-to-handler table behind the page command channel. Arguments are
// checked here, once, before any handler runs; a handler only sees well-typed input.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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
// handler's return (asynchronous commands settle it from the main loop later).
class Reply {
 public:
  virtual ~Reply() = default;
  void resolve(Json value);
  void reject(std::string message);
  void settle(Result<Json> result);
  bool settled() const { return settled_; }

 protected:
  virtual void on_resolve(Json value) = 0;
  virtual void on_reject(std::string message) = 0;

 private:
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

// Returns an error message when `args` does not satisfy `spec`, in the shell's words: a
// missing or mistyped key, or a key the command does not take.
std::optional<std::string> check_args(const std::string& command, const std::vector<ArgSpec>& spec,
                                      const Json& args);

// Deepest nesting of arrays and objects a command's arguments may have (the arguments
// object itself is level 1). WebKit and the JSON library both recurse on nesting, so a
// deep value is refused before it is parsed.
inline constexpr int kMaxArgumentDepth = 64;

struct CommandMessage {
  std::string cmd;
  Json args;  // an object unless the page sent something else; check_args refuses that
};

// Reads the channel's message text `{"cmd": "...", "args": {...}}`; absent or null args
// become an empty object.
Result<CommandMessage> parse_command_message(std::string_view json_text);

// Permission check, lookup, argument check, then the handler. Exceptions thrown by a
// handler become the rejection text.
void dispatch(const CommandTable& table, const Permissions& permissions, const CallContext& ctx,
              const std::string& name, const Json& args, const ReplyPtr& reply);

}  // namespace pimblet::shell
