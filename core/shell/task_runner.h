#pragma once
// Runs a command's slow work (file I/O) on a worker thread and settles its reply back on
// the thread that started it, from that thread's main context. The work must not touch
// the reply or anything else the main loop owns.
#include <functional>

#include "core/shell/command_table.h"

namespace pimblet::shell {

void run_in_background(std::function<Result<Json>()> work, ReplyPtr reply);

}  // namespace pimblet::shell
