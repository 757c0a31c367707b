#include "core/platform/linux/startup_hooks.h"

#include <gtk/gtk.h>

#include "core/app/identity.h"
#include "core/shell/log.h"

namespace pimblet::platform {

void linux_startup_policy(GtkApplication*) {
  log::info(identity::kLinuxTarget, "[APP] Linux startup policy applied");
}

void linux_show_companion(GtkWindow* companion) {
  // GTK has no failing show; an unrealisable window would already have failed creation.
  gtk_widget_show_all(GTK_WIDGET(companion));
}

}  // namespace pimblet::platform
