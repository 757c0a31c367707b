#pragma once
// Opaque handles for the few GTK objects that cross module boundaries. Headers name them
// without pulling in GTK; only the files that use them include <gtk/gtk.h>.
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
