#pragma once
// One-time start-up step: bring the database and the user avatars of an installation
// made under an earlier application identifier over to the current folders.
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pimblet::migration {

// Earlier identifiers, searched in this order; the first holding a database wins.
inline constexpr std::array<std::string_view, 3> kLegacyIdentifiers = {
    "com.pimbleto.app", "com.pimblett.app", "com.didudurorizerore.app"};
// Copied in this order; the main file last to land, see carry_over.cc.
inline constexpr std::array<std::string_view, 3> kDatabaseFiles = {
    "companion.db", "companion.db-wal", "companion.db-shm"};
inline constexpr std::string_view kAvatarsFolder = "avatars";
inline constexpr std::string_view kMarkerFile = ".migrated";

struct CarryOverPaths {
  // $APPDATA ($XDG_DATA_HOME/com.pimblet.app); empty when it could not be resolved.
  // Holds the marker and the avatars; legacy avatars are looked for beside it.
  std::optional<std::filesystem::path> app_data;
  // Where the live database is opened ($XDG_CONFIG_HOME/com.pimblet.app); legacy
  // databases are looked for beside it.
  std::filesystem::path database_dir;
};

// Never throws and never fails start-up; problems are logged under
// "pimblet_lib::migration". The legacy folders are only read.
void carry_over_legacy_data(const CarryOverPaths& paths);

}  // namespace pimblet::migration
