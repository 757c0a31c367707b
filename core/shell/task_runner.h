#pragma once
// Runs a command's slow work (file I/O) on a worker thread and settles its reply back on
// the thread that started it, from that thread's main context. The work must not touch
// the reply or anything else the main loop owns.
#include <functional>

#include "core/shell/command_table.h"

namespace pimblet::shell {

void run_in_background(std::function<Result<Json>()> work, ReplyPtr reply);

// Runs `work` on a worker thread, then `then` on the starting thread's main context. For
// commands whose file work is one step among others (a network call follows): `work`
// leaves its outcome where `then` finds it. `then` runs even when `work` throws.
void run_in_background_then(std::function<void()> work, std::function<void()> then);

}  // namespace pimblet::shell
