#pragma once
// `probe_frames {urls}`: which character frames can be drawn, and at what size, before a
// pack is used. Each URL is read and decoded as the drawing would, on a worker thread.
#include <filesystem>
#include <vector>

#include "core/shell/command_table.h"

namespace pimblet::shell {

inline constexpr std::size_t kMaxProbedFrames = 1024;

// [{url, ok, width, height, error}] in the order of `urls`; width and height are null and
// error the reason when a frame cannot be drawn. Blocks on the disk.
Json probe_frames(const std::vector<std::string>& urls,
                  const std::vector<std::filesystem::path>& roots);

// Registers `probe_frames`; user files are read only beneath `roots`.
void register_frame_probe_command(CommandTable& table, std::vector<std::filesystem::path> roots);

}  // namespace pimblet::shell
