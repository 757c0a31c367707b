#pragma once
// The running program's sources for the activity commands: the X11 front-window probe
// on GDK's display connection and the installed applications' desktop files.
#include "core/activity/activity_commands.h"

namespace pimblet::activity {

// Call on the main thread after GTK is initialised; the sources answer there too.
ActivitySources desktop_activity_sources();

}  // namespace pimblet::activity
