#pragma once
// Whether a database file at our path is ours to open and migrate, decided by reading
// alone (nothing is written to a file before it is known to be ours), and setting aside
// one that is not.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/shell/result.h"

namespace pimblet::shell {

struct Migration;

// Stored in the header of every database we create or adopt ("Pmbt").
inline constexpr std::int32_t kDatabaseApplicationId = 0x506D6274;

// Table name to its column names, in order; SQLite's own tables left out.
using TableColumns = std::map<std::string, std::vector<std::string>>;

// The tables a database has after each prefix of `migrations` ran, found by running them
// on an empty in-memory database: entry 0 is before any migration, entry i after the
// i-th. Stops early at a migration that fails there.
std::vector<TableColumns> schemas_by_step(const std::vector<Migration>& migrations);

struct FileCheck {
  enum class Verdict {
    Fresh,      // missing, zero-length or without any schema object: ours to create
    Ours,       // ours, at `steps` migrations of the list
    Newer,      // ours, but at a version the list does not reach: leave it alone
    NotSqlite,  // not an SQLite file at all
    Corrupt,    // an SQLite header, but the schema cannot be read
    Foreign,    // a readable database that another program made
    Unusable,   // cannot be examined now (permissions, a lock, not a regular file)
  };
  Verdict verdict = Verdict::Fresh;
  // Ours: how many migrations of the list the file already has.
  std::size_t steps = 0;
  // Ours: whether those are recorded in _schema_migrations (a database carried over from
  // an earlier installation has the tables but not our record of them).
  bool recorded = true;
  // Ours: whether the header still lacks our application id.
  bool needs_application_id = false;
  // Newer: the highest version recorded.
  long long version = 0;
  // Why, in a few words, for the log ("reminders has other columns", SQLite's message).
  std::string detail;
};

// Reads `path` (and its -wal, through SQLite) without writing to it. `schemas` comes from
// schemas_by_step for the same list.
FileCheck check_database_file(const std::filesystem::path& path,
                              const std::vector<Migration>& migrations,
                              const std::vector<TableColumns>& schemas);

// "20261214T104500Z"
std::string utc_stamp(std::chrono::system_clock::time_point when);

// Renames `path` and its -wal, -shm and -journal files, those present, to
// "<name>.unusable-<stamp>" (plus the same suffixes, so SQLite still finds the WAL of
// the moved file) without replacing anything. Resolves with the new path of the main
// file. The companions move first: a start interrupted halfway leaves the main file,
// never a journal that SQLite would discard or replay into a new database.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path,
                                         std::chrono::system_clock::time_point when);

}  // namespace pimblet::shell
