#include "core/tray/tray.h"

namespace pimblet::tray {

// The indicator and its menu are added with the tray work; until then start-up goes on
// without one, exactly as it does on a desktop that has no indicator host.
Status install_tray(GtkApplication*) { return ok_status(); }

}  // namespace pimblet::tray
