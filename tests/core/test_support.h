#pragma once
// Small helpers the core tests share: reading a whole file, and a reply that keeps what a
// command answered.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/shell/command_table.h"

namespace pimblet::testing {

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct CapturedReply : shell::Reply {
  std::optional<shell::Json> value;
  std::optional<std::string> error;
  void on_resolve(shell::Json v) override { value = std::move(v); }
  void on_reject(std::string e) override { error = std::move(e); }
};

}  // namespace pimblet::testing
