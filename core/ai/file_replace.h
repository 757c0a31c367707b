#pragma once
// Writing a small file whole or not at all: a fresh temporary file beside it, created with
// its final mode, written, flushed to disk and renamed over the old one. The mode is
// given at creation, so a private file is never readable by others, not even for a moment.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/shell/result.h"

namespace pimblet::ai {

// The error text (from the system) on failure; the old file is then unchanged.
Status replace_file(const std::filesystem::path& file, std::string_view contents, mode_t mode);

}  // namespace pimblet::ai
