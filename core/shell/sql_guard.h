#pragma once
// What a page's SQL may do on its connection: use its own database and nothing else.
// SQLite's authorizer refuses ATTACH/DETACH (and with them VACUUM INTO), transaction
// control and every PRAGMA outside a short read-only list; the connection is opened
// defensive, without extensions and with no room for attached databases. The core's own
// statements (migrations, the BEGIN/COMMIT around a batch) run inside a CoreStatements
// scope, where the authorizer allows everything.
#include <array>
#include <string>
#include <string_view>

#include "core/shell/result.h"

struct sqlite3;

namespace pimblet::shell {

// Read-only pragmas a page may run. The first five take a table or index name; the
// others may only be read, never set.
inline constexpr std::array<std::string_view, 5> kPragmasWithArgument = {
    "table_info", "table_xinfo", "index_list", "index_info", "foreign_key_list"};
inline constexpr std::array<std::string_view, 4> kPragmasToRead = {
    "journal_mode", "foreign_keys", "user_version", "application_id"};

// Per connection; must outlive it (the authorizer holds its address).
struct SqlGuard {
  // False only inside a CoreStatements scope.
  bool page_statements = true;
  // True while a page statement runs (rather than being prepared): an ATTACH asked for
  // then comes from inside VACUUM.
  bool running = false;
  // Why the authorizer last refused; cleared before each page statement.
  std::string refusal;
};

// Turns SQLite's process-wide URI file names off, so no file name given to SQLite is read
// as "file:...?options". Only possible before SQLite starts; false when it is too late.
bool disable_uri_file_names();

// Sets the connection's limits and flags and installs the authorizer on `guard`.
// The connection must not be used by a page if this fails.
Status guard_connection(sqlite3* db, SqlGuard& guard);

// Lets the core run its own statements on a guarded connection for the scope's life.
class CoreStatements {
 public:
  explicit CoreStatements(SqlGuard& guard) : guard_(guard), was_(guard.page_statements) {
    guard_.page_statements = false;
  }
  ~CoreStatements() { guard_.page_statements = was_; }
  CoreStatements(const CoreStatements&) = delete;
  CoreStatements& operator=(const CoreStatements&) = delete;

 private:
  SqlGuard& guard_;
  bool was_;
};

// The text a page sees for the connection's last error: the authorizer's reason when it
// refused (SQLite itself only says "not authorized"), else SQLite's message.
std::string page_error(sqlite3* db, const SqlGuard& guard);

}  // namespace pimblet::shell
