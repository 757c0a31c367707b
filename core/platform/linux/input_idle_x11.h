#pragma once
// The X server's input idle time (the MIT-SCREEN-SAVER extension): every key press and
// pointer event of any client counts, which the pointer position alone cannot show.
#include <cstdint>
#include <optional>

namespace pimblet::platform {

// Milliseconds since the X server last saw input; nothing when the display is not X11 or
// the server lacks the extension. Main thread only.
std::optional<std::uint64_t> x11_input_idle_ms();

}  // namespace pimblet::platform
