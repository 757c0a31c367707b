#include "core/shell/log.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace pimblet::log {

namespace {

std::mutex g_mutex;
std::shared_ptr<spdlog::logger> g_logger;
std::atomic<int> g_threshold{static_cast<int>(Level::Warn)};

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::err;
}

// Bytes in the UTF-8 sequence that starts with `lead`, or 1 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// What one character of the message becomes in the file.
std::string_view escaped(std::string_view character, char (&buffer)[8]) {
  auto c = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) {
    switch (c) {
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          return buffer;
        }
        return character;
    }
  }
  // U+0085 (next line) and the two Unicode separators break lines in some viewers.
  if (character == "\xC2\x85") return "\\u0085";
  if (character == "\xE2\x80\xA8") return "\\u2028";
  if (character == "\xE2\x80\xA9") return "\\u2029";
  return character;
}

}  // namespace

std::string one_line(std::string_view message, std::size_t max_bytes) {
  std::string out;
  out.reserve(std::min(message.size(), max_bytes) + kCutMarker.size());
  char buffer[8];
  for (std::size_t i = 0; i < message.size();) {
    std::size_t length = sequence_length(static_cast<unsigned char>(message[i]));
    // A broken sequence is taken byte by byte, so a cut never needs its missing tail.
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= message.size() || !is_continuation(static_cast<unsigned char>(message[i + k]))) {
        length = 1;
        break;
      }
    }
    std::string_view piece = escaped(message.substr(i, length), buffer);
    if (out.size() + piece.size() > max_bytes) {
      out.append(kCutMarker);
      return out;
    }
    out.append(piece);
    i += length;
  }
  return out;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "ERROR";
}

std::string format_line(std::string_view date, std::string_view time, std::string_view target,
                        Level level, std::string_view message) {
  std::string line;
  line.reserve(date.size() + time.size() + target.size() + message.size() + 16);
  line.append("[").append(date).append("][").append(time).append("][").append(target);
  line.append("][").append(level_name(level)).append("] ").append(message);
  return line;
}

bool init(const std::filesystem::path& log_dir, Level threshold) {
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  // max_files 0: when the next line would pass the cap, the file is truncated and
  // started afresh, so exactly one file of at most 40000 bytes exists.
  std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> sink;
  try {
    sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (log_dir / "Pimblet.log").string(), kMaxFileBytes, 0);
  } catch (const spdlog::spdlog_ex&) {
    // An unwritable data folder must not stop the companion; it runs without a log.
    return false;
  }
  // The date, time (UTC) and the rest of the line, which write() composes itself.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%d][%H:%M:%S]%v",
                                                                  spdlog::pattern_time_type::utc));
  auto logger = std::make_shared<spdlog::logger>("pimblet", sink);
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  std::lock_guard lock(g_mutex);
  g_logger = std::move(logger);
  g_threshold = static_cast<int>(threshold);
  return true;
}

void shutdown() {
  std::lock_guard lock(g_mutex);
  if (g_logger) g_logger->flush();
  g_logger.reset();
}

bool enabled(Level level) { return static_cast<int>(level) >= g_threshold.load(); }

void write(std::string_view target, Level level, std::string_view message) {
  // Below the threshold nothing is formatted at all.
  if (!enabled(level)) return;
  std::shared_ptr<spdlog::logger> logger;
  {
    std::lock_guard lock(g_mutex);
    logger = g_logger;
  }
  if (!logger) return;
  std::string rest;
  rest.append("[").append(target).append("][").append(level_name(level)).append("] ");
  rest.append(one_line(message));
  logger->log(to_spdlog(level), rest);
}

}  // namespace pimblet::log
