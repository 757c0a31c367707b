/*
 * Decides what SQL a page may run on its connection and sets the connection up so that rule holds.
 * guard_connection switches on defensive mode, turns off the trusted schema and extension loading,
 * and sets the attached-database limit to zero. It then installs authorize with the SqlGuard as
 * user data. Every action SQLite asks about goes through authorize, which lets everything pass
 * while page_statements is false and otherwise asks check for an empty string (allowed) or a
 * refusal text, keeping the first refusal for page_error.
 */
#include "core/shell/sql_guard.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace pimblet::shell {

namespace {

constexpr const char* kOwnDatabaseOnly = " is not allowed: pages may only use their own database";
constexpr const char* kUseBatch =
    " is not allowed: pages write several statements atomically with sql|batch";

// A null argument gives an empty string, so SQLite's optional arguments can be passed in directly.
// Each byte is cast to unsigned char first because tolower is undefined for negative char values.
std::string lower(const char* text) {
  std::string out = text ? text : "";
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string readable_pragmas() {
  std::string out;
  // The first list starts without a comma and every name of the second list is prefixed with one,
  // giving "table_info, ..., foreign_key_list, journal_mode, ..."; this depends on the first list
  // not being empty.
  for (auto name : kPragmasWithArgument) out.append(out.empty() ? "" : ", ").append(name);
  for (auto name : kPragmasToRead) out.append(", ").append(name);
  return out;
}

// Empty when the pragma may run; otherwise the refusal.
std::string check_pragma(const char* raw_name, const char* argument) {
  const std::string name = lower(raw_name);
  if (listed(kPragmasWithArgument, name)) return {};
  if (listed(kPragmasToRead, name) && argument == nullptr) return {};
  std::string shown = "PRAGMA " + name;
  if (argument != nullptr) shown += " = " + std::string(argument);
  return shown + " is not allowed: pages may only read the pragmas " + readable_pragmas();
}

std::string check(const SqlGuard& guard, int action, const char* arg3, const char* arg4) {
  switch (action) {
    case SQLITE_ATTACH:
      // A page's own ATTACH is refused while it is prepared; one asked for while a
      // statement runs is VACUUM's copy ('' for the plain rebuild, a file for INTO).
      if (!guard.running) return std::string("ATTACH") + kOwnDatabaseOnly;
      if (arg3 != nullptr && *arg3 != '\0') return std::string("VACUUM INTO") + kOwnDatabaseOnly;
      return "VACUUM is not allowed: pages may not rebuild the database";
    case SQLITE_DETACH:
      return std::string("DETACH") + kOwnDatabaseOnly;
    case SQLITE_TRANSACTION:
      // arg3 names the operation (BEGIN, COMMIT or ROLLBACK), so a page's COMMIT is refused as
      // "COMMIT is not allowed: ...".
      return (arg3 ? std::string(arg3) : std::string("BEGIN")) + kUseBatch;
    case SQLITE_SAVEPOINT: {
      const std::string op = arg3 ? arg3 : "";
      const char* shown = op == "RELEASE"    ? "RELEASE"
                          : op == "ROLLBACK" ? "ROLLBACK TO"
                                             : "SAVEPOINT";
      return shown + std::string(kUseBatch);
    }
    case SQLITE_PRAGMA:
      return check_pragma(arg3, arg4);
    case SQLITE_FUNCTION:
      // For a function call SQLite passes the function's name in arg4. It is lowered so that
      // LOAD_EXTENSION(...) is caught as well.
      if (lower(arg4) == "load_extension") {
        return "load_extension is not allowed: pages cannot load code into the database";
      }
      return {};
    default:
      return {};
  }
}

int authorize(void* user, int action, const char* arg3, const char* arg4, const char*,
              const char*) {
  auto* guard = static_cast<SqlGuard*>(user);
  // Core statements skip every check and never touch the kept refusal.
  if (!guard->page_statements) return SQLITE_OK;
  std::string refusal = check(*guard, action, arg3, arg4);
  if (refusal.empty()) return SQLITE_OK;
  // Only the first refusal is kept. A statement that breaks several rules reports the one SQLite
  // asked about first, until the field is cleared before the next page statement.
  if (guard->refusal.empty()) guard->refusal = std::move(refusal);
  return SQLITE_DENY;
}

Status set_flag(sqlite3* db, int op, int wanted, const char* what) {
  int now = -1;
  // sqlite3_db_config writes the flag's resulting value into now. Starting now at -1 and comparing
  // it with wanted turns a flag the library left unchanged into a failure.
  if (sqlite3_db_config(db, op, wanted, &now) != SQLITE_OK || now != wanted) {
    return Status::fail(std::string("could not set ") + what + " on the connection");
  }
  return ok_status();
}

}  // namespace

// SQLITE_CONFIG_URI is only accepted before SQLite is initialised; after that the call returns an
// error code and this returns false.
bool disable_uri_file_names() { return sqlite3_config(SQLITE_CONFIG_URI, 0) == SQLITE_OK; }

Status guard_connection(sqlite3* db, SqlGuard& guard) {
  // Defensive: no writable_schema edits, no journal_mode=OFF, no raw page writes, even
  // from statements the authorizer lets through.
  if (auto s = set_flag(db, SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"); !s) return s;
  // Functions with side effects never run from inside the schema (views, triggers).
  if (auto s = set_flag(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "untrusted schema"); !s) return s;
  if (auto s = set_flag(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "no extensions"); !s) {
    return s;
  }
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  // Passing -1 only reads the limit back, confirming it really is zero before going on.
  if (sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, -1) != 0) {
    return Status::fail("could not forbid attached databases on the connection");
  }
  // Installed last, so the authorizer only starts answering once every flag above is known to
  // hold. SQLite keeps the guard's address, so the guard must outlive the connection.
  if (sqlite3_set_authorizer(db, authorize, &guard) != SQLITE_OK) {
    return Status::fail("could not install the statement authorizer");
  }
  return ok_status();
}

std::string page_error(sqlite3* db, const SqlGuard& guard) {
  if (!guard.refusal.empty()) return guard.refusal;
  return sqlite3_errmsg(db);
}

}  // namespace pimblet::shell
