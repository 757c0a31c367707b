#pragma once
#include <gtk/gtk.h>

#include "core/shell/result.h"

namespace pimblet::tray {

// Installs the tray icon and menu; an error text when no indicator library is usable.
Status install_tray(GtkApplication* app);

}  // namespace pimblet::tray
