#pragma once
// Presses on the companion window reach its page as `pointer:press`, `pointer:motion`
// and `pointer:release` events (see shell/pointer_press.h). One companion window: a later
// call takes over from an earlier one.
#include "core/shell/gtk_handles.h"

namespace pimblet::windows {

void attach_companion_pointer(GtkWindow* window);

}  // namespace pimblet::windows
