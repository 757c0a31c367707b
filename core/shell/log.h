#pragma once
// The product's one log file: $APPDATA/logs/Pimblet.log, UTC timestamps, capped at
// 40000 bytes with a single file kept, Warn threshold for every source. Every message is
// written as one line of bounded length, whoever sent it.
#include <filesystem>
#include <string>
#include <string_view>

namespace pimblet::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

inline constexpr std::size_t kMaxFileBytes = 40000;
// A longer message is cut: a page must not be able to push the file past its cap in one
// line, nor empty it of everything else.
inline constexpr std::size_t kMaxMessageBytes = 4096;
inline constexpr std::string_view kCutMarker = " \u2026[cut]";

// The message as one line: control characters are escaped ("\n", "\r", "\t", "\x1b",
// and "\u0085", "\u2028", "\u2029" that some viewers also break on), so no sender can
// forge a line of its own; past `max_bytes` it is cut on a UTF-8 boundary and ends with
// the cut marker.
std::string one_line(std::string_view message, std::size_t max_bytes = kMaxMessageBytes);

// "[2026-12-14][05:42:42][pimblet_lib::tray][WARN] message" without the trailing newline.
std::string format_line(std::string_view date, std::string_view time, std::string_view target,
                        Level level, std::string_view message);
const char* level_name(Level level);

// Opens (creating folders) the log file in `log_dir`; false when it cannot be written,
// and lines are then dropped.
bool init(const std::filesystem::path& log_dir, Level threshold = Level::Warn);
void shutdown();
bool enabled(Level level);
void write(std::string_view target, Level level, std::string_view message);

inline void error(std::string_view target, std::string_view message) {
  write(target, Level::Error, message);
}
inline void warn(std::string_view target, std::string_view message) {
  write(target, Level::Warn, message);
}
inline void info(std::string_view target, std::string_view message) {
  write(target, Level::Info, message);
}
inline void debug(std::string_view target, std::string_view message) {
  write(target, Level::Debug, message);
}

}  // namespace pimblet::log
