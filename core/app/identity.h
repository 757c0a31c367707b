#pragma once
// Compiled-in identity of the application.
namespace pimblet::identity {

inline constexpr const char* kProductName = "Pimblet";
// The configuration version, shown in the start-up banner.
inline constexpr const char* kVersion = "1.3.5";
// What `app_info` and the update check report as the running release.
inline constexpr const char* kReleaseVersion = "1.3.7";
inline constexpr const char* kIdentifier = "com.pimblet.app";
inline constexpr const char* kDescription = "Pimblet — a companion that lives on your desktop";
inline constexpr const char* kPackageName = "pimblet";

inline constexpr const char* kLogTarget = "pimblet_lib";
inline constexpr const char* kWindowsTarget = "pimblet_lib::windows";
inline constexpr const char* kTrayTarget = "pimblet_lib::tray";
inline constexpr const char* kMigrationTarget = "pimblet_lib::migration";
inline constexpr const char* kLinuxTarget = "pimblet_lib::platform::linux";

inline constexpr const char* kCompanionLabel = "companion";
inline constexpr const char* kSettingsLabel = "settings";

}  // namespace pimblet::identity
