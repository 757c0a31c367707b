#include "core/migration/carry_over.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/shell/log.h"

namespace pimblet::migration {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "pimblet_lib::migration";
// Copies land under this suffix first and are renamed into place, so an interrupted
// start never leaves a half-written file under the real name.
constexpr std::string_view kStagingSuffix = ".carrying";

std::optional<fs::path> parent_of(const fs::path& dir) {
  fs::path clean = dir.lexically_normal();
  if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
  if (!clean.has_relative_path()) return std::nullopt;  // the root itself
  fs::path parent = clean.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

fs::path staging_path(const fs::path& target) {
  fs::path staged = target;
  staged += std::string(kStagingSuffix);
  return staged;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Copy into the staging name and rename over `target`, replacing what was there.
std::error_code copy_replacing(const fs::path& source, const fs::path& target) {
  const fs::path staged = staging_path(target);
  std::error_code ec;
  fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, target, ec);
  if (ec) remove_quietly(staged);
  return ec;
}

void write_marker(const fs::path& app_data) {
  std::error_code ec;
  fs::create_directories(app_data, ec);
  if (ec) {
    log::warn(kTarget, "[MIGRATE] Could not create the data directory: " + ec.message());
    return;
  }
  const fs::path marker = app_data / kMarkerFile;
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) {
    log::warn(kTarget, "[MIGRATE] Could not write the migration marker: " +
                           std::error_code(errno, std::generic_category()).message());
  }
}

void copy_tree(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return;
  fs::create_directories(target, ec);
  if (ec) {
    log::warn(kTarget, "[MIGRATE] Could not create " + target.string() + ": " + ec.message());
    return;
  }
  fs::directory_iterator it(source, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& entry = it->path();
    std::error_code status_ec;
    // symlink_status: a link to a folder is not walked into, so a loop cannot recurse.
    auto status = fs::symlink_status(entry, status_ec);
    if (status_ec) continue;
    if (fs::is_directory(status)) {
      copy_tree(entry, target / entry.filename());
    } else if (auto failed = copy_replacing(entry, target / entry.filename())) {
      log::warn(kTarget, "[MIGRATE] Could not copy " + entry.string() + ": " + failed.message());
    }
  }
}

// Copies the database files present in `legacy` into `database_dir`. Returns how many,
// or nothing after a failure, in which case no database file is left behind.
std::optional<int> copy_database_files(const fs::path& legacy, const fs::path& database_dir) {
  std::vector<std::string_view> present;
  for (auto name : kDatabaseFiles) {
    if (path_exists(legacy / name)) present.push_back(name);
  }
  auto undo = [&] {
    for (auto name : kDatabaseFiles) {
      remove_quietly(database_dir / name);
      remove_quietly(staging_path(database_dir / name));
    }
  };
  // There is no companion.db here, so any -wal/-shm left here belong to no database and
  // SQLite would replay them into the carried one.
  for (auto name : kDatabaseFiles) {
    if (name != kDatabaseFiles[0]) remove_quietly(database_dir / name);
  }
  for (auto name : present) {
    std::error_code ec;
    fs::copy_file(legacy / name, staging_path(database_dir / name),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
      log::error(kTarget, "[MIGRATE] Could not copy " + std::string(name) + ": " + ec.message());
      undo();
      return std::nullopt;
    }
  }
  // companion.db is renamed last: its presence is what tells a later start that the
  // carry-over is complete.
  for (std::size_t i = present.size(); i-- > 0;) {
    const auto& name = present[i];
    std::error_code ec;
    fs::rename(staging_path(database_dir / name), database_dir / name, ec);
    if (ec) {
      log::error(kTarget, "[MIGRATE] Could not copy " + std::string(name) + ": " + ec.message());
      undo();
      return std::nullopt;
    }
  }
  return static_cast<int>(present.size());
}

}  // namespace

void carry_over_legacy_data(const CarryOverPaths& paths) {
  if (!paths.app_data || paths.app_data->empty()) {
    log::warn(kTarget, "[MIGRATE] No app data directory; skipping legacy carry-over");
    return;
  }
  const fs::path& app_data = *paths.app_data;
  if (path_exists(app_data / kMarkerFile)) return;

  auto search_base = parent_of(paths.database_dir);
  if (!search_base) {
    write_marker(app_data);
    return;
  }
  std::optional<std::string_view> legacy_id;
  for (auto id : kLegacyIdentifiers) {
    if (path_exists(*search_base / id / kDatabaseFiles[0])) {
      legacy_id = id;
      break;
    }
  }
  if (!legacy_id) {
    write_marker(app_data);
    return;
  }
  const fs::path legacy = *search_base / *legacy_id;

  if (path_exists(paths.database_dir / kDatabaseFiles[0])) {
    log::info(kTarget, "[MIGRATE] A database already exists; leaving the legacy one alone");
    write_marker(app_data);
    return;
  }
  std::error_code ec;
  fs::create_directories(paths.database_dir, ec);
  if (ec) {
    log::error(kTarget,
               "[MIGRATE] Could not create " + paths.database_dir.string() + ": " + ec.message());
    return;
  }
  auto copied = copy_database_files(legacy, paths.database_dir);
  if (!copied) return;

  if (auto avatar_base = parent_of(app_data)) {
    copy_tree(*avatar_base / *legacy_id / kAvatarsFolder, app_data / kAvatarsFolder);
  }
  log::info(kTarget, "[MIGRATE] Carried " + std::to_string(*copied) + " file(s) over from " +
                         legacy.string());
  write_marker(app_data);
}

}  // namespace pimblet::migration
