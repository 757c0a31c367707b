#include "core/shell/database_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>

#include "core/shell/sql_bridge.h"

namespace pimblet::shell {

namespace fs = std::filesystem;

namespace {

using V = FileCheck::Verdict;

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kHeaderBytes = 100;
constexpr char kMagic[] = "SQLite format 3";  // with its NUL: the first 16 bytes
constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalizer>;

// The failure of a read: its SQLite result code and message.
struct ReadError {
  int code = SQLITE_OK;
  std::string message;
};

// Runs a query and hands back every row's columns as text (NULL as "").
Result<std::vector<std::vector<std::string>>> read_rows(sqlite3* db, const std::string& sql,
                                                        const std::string& bound = {},
                                                        ReadError* error = nullptr) {
  using R = Result<std::vector<std::vector<std::string>>>;
  auto fail = [&]() {
    if (error) *error = {sqlite3_errcode(db), sqlite3_errmsg(db)};
    return R::fail(sqlite3_errmsg(db));
  };
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return fail();
  Stmt stmt(raw);
  if (!bound.empty()) sqlite3_bind_text(raw, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(raw); ++c) {
      const auto* text = sqlite3_column_text(raw, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return fail();
  return R::ok(std::move(rows));
}

Result<TableColumns> read_tables(sqlite3* db, ReadError* error = nullptr) {
  using R = Result<TableColumns>;
  auto names = read_rows(db,
                         "SELECT name FROM sqlite_schema WHERE type = 'table' "
                         "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                         {}, error);
  if (!names) return R::fail(names.error());
  TableColumns tables;
  for (const auto& row : names.value()) {
    auto columns = read_rows(db, "SELECT name FROM pragma_table_info(?1)", row[0], error);
    if (!columns) return R::fail(columns.error());
    auto& list = tables[row[0]];
    for (const auto& c : columns.value()) list.push_back(c[0]);
  }
  return R::ok(std::move(tables));
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Details quote the file (table names, SQLite's message about its bytes); they go to the
// log, so anything but printable ASCII is shown as '?'.
std::string printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return text;
}

FileCheck verdict(V v, std::string detail = {}) {
  FileCheck out;
  out.verdict = v;
  out.detail = printable(std::move(detail));
  return out;
}

// A read that failed: damage when SQLite says so, otherwise a condition of the moment.
FileCheck read_failure(const ReadError& e) {
  const int primary = e.code & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return verdict(V::Corrupt, e.message);
  return verdict(V::Unusable, e.message);
}

// Empty when `tables` is exactly `expected` in every table `expected` has, and holds
// none of `later` (tables the list creates only afterwards); otherwise what differs,
// a table of other columns first since that says most about whose file it is.
std::string mismatch(const TableColumns& tables, const TableColumns& expected,
                     const TableColumns& later) {
  for (const auto& [name, columns] : expected) {
    auto it = tables.find(name);
    if (it != tables.end() && it->second != columns) return "table " + name + " has other columns";
  }
  for (const auto& [name, _] : expected) {
    if (!tables.count(name)) return "table " + name + " is missing";
  }
  for (const auto& [name, _] : later) {
    if (!expected.count(name) && tables.count(name)) {
      return "table " + name + " exists before the migration that creates it";
    }
  }
  return {};
}

std::string listed(const TableColumns& tables) {
  std::string out;
  for (const auto& [name, _] : tables) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Whether `header` opens an SQLite file; reads at most the first 100 bytes, without
// blocking on something that is not a regular file.
Result<bool> has_sqlite_header(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Result<bool>::fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Result<bool>::fail("it is not a regular file");
  }
  char header[kHeaderBytes];
  std::size_t got = 0;
  while (got < kHeaderBytes) {
    ssize_t n = ::read(fd, header + got, kHeaderBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return Result<bool>::ok(got == kHeaderBytes && std::memcmp(header, kMagic, sizeof kMagic) == 0);
}

bool present(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

fs::path with_suffix(fs::path path, std::string_view suffix) {
  path += std::string(suffix);
  return path;
}

// "file:<path>?immutable=1", every byte outside the unreserved set percent-encoded so
// that nothing in the path can read as a URI option. Only for this read-only look.
std::string immutable_uri(const fs::path& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file:";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out + "?immutable=1";
}

// rename() that never replaces what is at `to`.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: the name was free a moment ago.
  if (present(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::vector<TableColumns> schemas_by_step(const std::vector<Migration>& migrations) {
  std::vector<TableColumns> out{TableColumns{}};
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return out;
  for (const auto& m : migrations) {
    if (sqlite3_exec(db.get(), m.sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) break;
    auto tables = read_tables(db.get());
    if (!tables) break;
    out.push_back(std::move(tables.value()));
  }
  return out;
}

FileCheck check_database_file(const fs::path& path, const std::vector<Migration>& migrations,
                              const std::vector<TableColumns>& schemas) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return verdict(V::Fresh);
    return verdict(V::Unusable, errno_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return verdict(V::Unusable, "it is not a regular file");
  if (st.st_size == 0) return verdict(V::Fresh);
  auto header = has_sqlite_header(path);
  if (!header) return verdict(V::Unusable, header.error());
  if (!header.value()) return verdict(V::NotSqlite, "it is not an SQLite database");

  // Read-only: SQLite replays nothing into the file and takes no write lock. Without a
  // WAL beside it the file is the whole database, and it is read as immutable so that not
  // even an empty -wal or -shm appears beside it; with one, the WAL is read as part of the
  // database (SQLite then needs its -shm index).
  sqlite3* raw = nullptr;
  const bool has_wal = present(with_suffix(path, "-wal"));
  int rc = has_wal ? sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr)
                   : sqlite3_open_v2(immutable_uri(path).c_str(), &raw,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    return read_failure({rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)});
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  ReadError error;
  auto objects = read_rows(db.get(), "SELECT count(*) FROM sqlite_schema", {}, &error);
  if (!objects) return read_failure(error);
  auto id_row = read_rows(db.get(), "PRAGMA application_id", {}, &error);
  if (!id_row) return read_failure(error);
  const long long id = std::stoll(id_row.value().at(0).at(0));
  if (id != 0 && id != kDatabaseApplicationId) {
    std::ostringstream text;
    text << "its header names another program (application id 0x" << std::hex
         << static_cast<std::uint32_t>(id) << ")";
    return verdict(V::Foreign, text.str());
  }
  if (objects.value().at(0).at(0) == "0") return verdict(V::Fresh);

  auto tables_read = read_tables(db.get(), &error);
  if (!tables_read) return read_failure(error);
  const TableColumns& tables = tables_read.value();
  static const TableColumns kNothing;
  const TableColumns& last = schemas.empty() ? kNothing : schemas.back();

  FileCheck ours;
  ours.verdict = V::Ours;
  ours.needs_application_id = id == 0;

  auto record = tables.find(kAppliedMigrationsTable);
  if (record != tables.end()) {
    if (record->second != std::vector<std::string>{"version", "description", "applied_at"}) {
      return verdict(V::Foreign, std::string("table ") + kAppliedMigrationsTable +
                                     " has other columns than ours");
    }
    auto versions = read_rows(db.get(),
                              "SELECT count(*) FROM _schema_migrations "
                              "WHERE typeof(version) <> 'integer' OR version < 1",
                              {}, &error);
    if (!versions) return read_failure(error);
    if (versions.value().at(0).at(0) != "0") {
      return verdict(V::Foreign, std::string("table ") + kAppliedMigrationsTable +
                                     " holds versions that are not ours");
    }
    versions =
        read_rows(db.get(), "SELECT coalesce(max(version), 0) FROM _schema_migrations", {}, &error);
    if (!versions) return read_failure(error);
    const long long highest = std::stoll(versions.value().at(0).at(0));
    const int known = migrations.empty() ? 0 : migrations.back().version;
    if (highest > known) {
      FileCheck newer = verdict(V::Newer);
      newer.version = highest;
      return newer;
    }
    std::size_t steps = 0;
    while (steps < migrations.size() && migrations[steps].version <= highest) ++steps;
    // The record must match the tables: our record beside another program's tables is
    // a file an earlier version of ours wrongly migrated, and no statement of ours fits.
    if (steps < schemas.size()) {
      if (auto differs = mismatch(tables, schemas[steps], last); !differs.empty()) {
        return verdict(V::Foreign, differs);
      }
    }
    ours.steps = steps;
    return ours;
  }

  // No record of ours: a database carried over from an earlier installation has our
  // tables, exactly, at some version. Find the furthest version they match.
  for (std::size_t steps = schemas.size(); steps-- > 1;) {
    if (mismatch(tables, schemas[steps], last).empty()) {
      ours.steps = steps;
      ours.recorded = false;
      return ours;
    }
  }
  if (schemas.size() > 1) {
    bool any_of_ours = false;
    for (const auto& [name, _] : schemas[1]) any_of_ours = any_of_ours || tables.count(name);
    if (any_of_ours) return verdict(V::Foreign, mismatch(tables, schemas[1], last));
  }
  return verdict(V::Foreign, "it holds tables Pimblet did not create (" + listed(tables) + ")");
}

std::string utc_stamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

Result<fs::path> move_aside(const fs::path& path, std::chrono::system_clock::time_point when) {
  using R = Result<fs::path>;
  const std::string stamp = utc_stamp(when);
  fs::path target;
  for (int n = 1;; ++n) {
    if (n > 100) return R::fail("no free name beside " + path.string());
    target = with_suffix(path, ".unusable-" + stamp + (n > 1 ? "-" + std::to_string(n) : ""));
    bool taken = present(target);
    for (auto suffix : kCompanionSuffixes) taken = taken || present(with_suffix(target, suffix));
    if (!taken) break;
  }
  for (auto suffix : kCompanionSuffixes) {
    const fs::path from = with_suffix(path, suffix);
    if (!present(from)) continue;
    if (int err = rename_no_replace(from, with_suffix(target, suffix))) {
      return R::fail("could not move " + from.string() + ": " + errno_text(err));
    }
  }
  if (int err = rename_no_replace(path, target)) {
    return R::fail("could not move " + path.string() + ": " + errno_text(err));
  }
  return R::ok(target);
}

}  // namespace pimblet::shell
