/*
 * Gives assistive technology the speech bubble, which no widget carries, as one more child of the
 * companion window's accessible. The window type makes GTK create a subclass of the window
 * accessible. When GTK initializes that accessible, it builds a notification accessible holding a
 * copy of the text stored on the window and appends it after GTK's own children. Text and actions
 * live as object data on the window and can be set before or after the accessible exists. Once the
 * accessible exists, a text change is also pushed into it with text and state signals, while the
 * actions are read from the window at each query.
 */
#include "core/windows/bubble_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/app/identity.h"
#include "core/shell/web_shell.h"

namespace {

using pimblet::shell::BubbleAction;

// On the window: the bubble's text (std::string), its buttons (std::vector<BubbleAction>),
// and the bubble's accessible once made.
constexpr const char* kTextKey = "pimblet-bubble-text";
constexpr const char* kActionsKey = "pimblet-bubble-actions";
constexpr const char* kAccessibleKey = "pimblet-bubble-accessible";

// Returns a shared static empty vector when there is no window or nothing is stored yet, so
// callers can always hold a reference.
const std::vector<BubbleAction>& stored_actions(GtkWidget* window) {
  static const std::vector<BubbleAction> none;
  if (window == nullptr) return none;
  auto* actions =
      static_cast<std::vector<BubbleAction>*>(g_object_get_data(G_OBJECT(window), kActionsKey));
  return actions ? *actions : none;
}

// Unlike stored_actions, this does not check for a null window, so the caller must pass a real
// one.
const std::string& stored_text(GtkWindow* window) {
  static const std::string none;
  auto* text = static_cast<std::string*>(g_object_get_data(G_OBJECT(window), kTextKey));
  return text ? *text : none;
}

}  // namespace

// --- the bubble's accessible: a notification with the bubble's text --------------------

extern "C" {

struct PimbletBubbleAccessible {
  AtkObject parent;
  // Held by pointer because GObject allocates instances without running C++ constructors;
  // allocated in init and deleted in finalize.
  std::string* text;
};
struct PimbletBubbleAccessibleClass {
  AtkObjectClass parent_class;
};

static void pimblet_bubble_accessible_text_init(AtkTextIface* iface);
static void pimblet_bubble_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(PimbletBubbleAccessible, pimblet_bubble_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, pimblet_bubble_accessible_text_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION,
                                                  pimblet_bubble_accessible_action_init))

static PimbletBubbleAccessible* as_bubble(gpointer p) {
  return G_TYPE_CHECK_INSTANCE_CAST(p, pimblet_bubble_accessible_get_type(),
                                    PimbletBubbleAccessible);
}

// Every other method dereferences text without a null check, relying on this allocation.
static void pimblet_bubble_accessible_init(PimbletBubbleAccessible* self) {
  self->text = new std::string;
}

static void pimblet_bubble_accessible_finalize(GObject* object) {
  delete as_bubble(object)->text;
  G_OBJECT_CLASS(pimblet_bubble_accessible_parent_class)->finalize(object);
}

// An empty bubble reports itself hidden, and any text makes it VISIBLE and SHOWING;
// set_accessible_bubble_text sends matching state-change notifications when this flips.
static AtkStateSet* pimblet_bubble_accessible_ref_state_set(AtkObject* object) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(pimblet_bubble_accessible_parent_class)->ref_state_set(object);
  if (!as_bubble(object)->text->empty()) {
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  return states;
}

static gint pimblet_bubble_accessible_get_index_in_parent(AtkObject* object) {
  // Always the window's last child.
  AtkObject* parent = atk_object_get_parent(object);
  // Mirrors the companion's ref_child, which puts the bubble right after GTK's children: with 2
  // GTK children the parent reports 3, and this gives 2. It gives -1 before a parent is set.
  return parent ? atk_object_get_n_accessible_children(parent) - 1 : -1;
}

static void pimblet_bubble_accessible_class_init(PimbletBubbleAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pimblet_bubble_accessible_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->ref_state_set = pimblet_bubble_accessible_ref_state_set;
  atk->get_index_in_parent = pimblet_bubble_accessible_get_index_in_parent;
}

// Offsets are in characters.
static gchar* pimblet_bubble_accessible_get_text(AtkText* text, gint start, gint end) {
  const std::string& s = *as_bubble(text)->text;
  glong length = g_utf8_strlen(s.c_str(), -1);
  if (end < 0 || end > length) end = static_cast<gint>(length);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(s.c_str(), start, end);
}

static gint pimblet_bubble_accessible_get_character_count(AtkText* text) {
  return static_cast<gint>(g_utf8_strlen(as_bubble(text)->text->c_str(), -1));
}

static gunichar pimblet_bubble_accessible_get_character_at_offset(AtkText* text, gint offset) {
  const std::string& s = *as_bubble(text)->text;
  // Out-of-range offsets return 0; the length is recounted on each call, so this is linear in the
  // text.
  if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// The bubble has no caret, so the offset is always 0.
static gint pimblet_bubble_accessible_get_caret_offset(AtkText*) { return 0; }

static void pimblet_bubble_accessible_text_init(AtkTextIface* iface) {
  iface->get_text = pimblet_bubble_accessible_get_text;
  iface->get_character_count = pimblet_bubble_accessible_get_character_count;
  iface->get_character_at_offset = pimblet_bubble_accessible_get_character_at_offset;
  iface->get_caret_offset = pimblet_bubble_accessible_get_caret_offset;
}

// The bubble's buttons, as actions a screen reader's user can take without the pointer.
static const std::vector<BubbleAction>& actions_of(gpointer bubble) {
  // Actions are not copied into the bubble: they are looked up through the parent accessible's
  // widget, so the list is empty until the bubble has a GTK parent.
  AtkObject* parent = atk_object_get_parent(ATK_OBJECT(bubble));
  return stored_actions(parent && GTK_IS_ACCESSIBLE(parent)
                            ? gtk_accessible_get_widget(GTK_ACCESSIBLE(parent))
                            : nullptr);
}

static gint pimblet_bubble_accessible_get_n_actions(AtkAction* action) {
  return static_cast<gint>(actions_of(action).size());
}

static const gchar* pimblet_bubble_accessible_get_name(AtkAction* action, gint i) {
  const auto& actions = actions_of(action);
  if (i < 0 || i >= static_cast<gint>(actions.size())) return nullptr;
  // The pointer points into the stored vector and stays valid only until
  // set_accessible_bubble_actions next assigns it or the window is destroyed.
  return actions[i].id.c_str();
}

static const gchar* pimblet_bubble_accessible_get_localized_name(AtkAction* action, gint i) {
  const auto& actions = actions_of(action);
  if (i < 0 || i >= static_cast<gint>(actions.size())) return nullptr;
  return actions[i].label.c_str();
}

static gboolean pimblet_bubble_accessible_do_action(AtkAction* action, gint i) {
  const auto& actions = actions_of(action);
  // An out-of-range index sends no event and reports failure.
  if (i < 0 || i >= static_cast<gint>(actions.size())) return FALSE;
  // As a click on the button would.
  pimblet::shell::emit_event("bubble:action", pimblet::shell::Json{{"action", actions[i].id}},
                             std::string(pimblet::identity::kCompanionLabel));
  return TRUE;
}

static void pimblet_bubble_accessible_action_init(AtkActionIface* iface) {
  iface->get_n_actions = pimblet_bubble_accessible_get_n_actions;
  iface->get_name = pimblet_bubble_accessible_get_name;
  iface->get_localized_name = pimblet_bubble_accessible_get_localized_name;
  iface->do_action = pimblet_bubble_accessible_do_action;
}

// --- the window's accessible: GTK's, plus the bubble as its last child -----------------

struct PimbletCompanionAccessible {
  GtkWindowAccessible parent;
  AtkObject* bubble;
};
struct PimbletCompanionAccessibleClass {
  GtkWindowAccessibleClass parent_class;
};

G_DEFINE_TYPE(PimbletCompanionAccessible, pimblet_companion_accessible, GTK_TYPE_WINDOW_ACCESSIBLE)

static PimbletCompanionAccessible* as_companion(gpointer p) {
  return G_TYPE_CHECK_INSTANCE_CAST(p, pimblet_companion_accessible_get_type(),
                                    PimbletCompanionAccessible);
}

static void pimblet_companion_accessible_init(PimbletCompanionAccessible*) {}

static void pimblet_companion_accessible_initialize(AtkObject* object, gpointer data) {
  // Chains up first so GTK's window accessible is set up for this window before the bubble is hung
  // on it.
  ATK_OBJECT_CLASS(pimblet_companion_accessible_parent_class)->initialize(object, data);
  GtkWindow* window = GTK_WINDOW(data);
  // The companion owns this reference and drops it in finalize.
  AtkObject* bubble = ATK_OBJECT(g_object_new(pimblet_bubble_accessible_get_type(), nullptr));
  atk_object_set_role(bubble, ATK_ROLE_NOTIFICATION);
  *as_bubble(bubble)->text = stored_text(window);
  atk_object_set_name(bubble, as_bubble(bubble)->text->c_str());
  atk_object_set_parent(bubble, object);
  as_companion(object)->bubble = bubble;
  // Lets set_accessible_bubble_text find the bubble; no extra reference is taken, and finalize
  // clears it.
  g_object_set_data(G_OBJECT(window), kAccessibleKey, bubble);
}

static void pimblet_companion_accessible_finalize(GObject* object) {
  auto* self = as_companion(object);
  if (self->bubble) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    // Clears the window's pointer before the unref, so a later text change stops at "nobody has
    // asked yet" instead of touching the bubble.
    if (widget) g_object_set_data(G_OBJECT(widget), kAccessibleKey, nullptr);
    g_object_unref(self->bubble);
  }
  G_OBJECT_CLASS(pimblet_companion_accessible_parent_class)->finalize(object);
}

static gint pimblet_companion_accessible_get_n_children(AtkObject* object) {
  gint own = ATK_OBJECT_CLASS(pimblet_companion_accessible_parent_class)->get_n_children(object);
  // Adds one to GTK's count once the bubble exists.
  return own + (as_companion(object)->bubble ? 1 : 0);
}

static AtkObject* pimblet_companion_accessible_ref_child(AtkObject* object, gint i) {
  AtkObjectClass* base = ATK_OBJECT_CLASS(pimblet_companion_accessible_parent_class);
  AtkObject* bubble = as_companion(object)->bubble;
  // The index just past GTK's children is the bubble, returned with a new reference because
  // ref_child's caller owns the result. With 2 GTK children, i = 2 is the bubble and 0 and 1 go to
  // GTK.
  if (bubble && i == base->get_n_children(object)) return ATK_OBJECT(g_object_ref(bubble));
  return base->ref_child(object, i);
}

static void pimblet_companion_accessible_class_init(PimbletCompanionAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = pimblet_companion_accessible_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = pimblet_companion_accessible_initialize;
  atk->get_n_children = pimblet_companion_accessible_get_n_children;
  atk->ref_child = pimblet_companion_accessible_ref_child;
}

// --- the window type that uses it ---------------------------------------------------------

struct PimbletCompanionWindow {
  GtkApplicationWindow parent;
};
struct PimbletCompanionWindowClass {
  GtkApplicationWindowClass parent_class;
};

G_DEFINE_TYPE(PimbletCompanionWindow, pimblet_companion_window, GTK_TYPE_APPLICATION_WINDOW)

static void pimblet_companion_window_init(PimbletCompanionWindow*) {}

static void pimblet_companion_window_class_init(PimbletCompanionWindowClass* klass) {
  // Every window of this type gets the companion accessible in place of GTK's plain window
  // accessible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       pimblet_companion_accessible_get_type());
}

}  // extern "C"

namespace pimblet::windows {

GtkWindow* new_window_with_bubble_accessible(GtkApplication* app) {
  return GTK_WINDOW(g_object_new(pimblet_companion_window_get_type(), "application", app, nullptr));
}

// Storage is made only for the first non-empty list and is freed with the window. No signal is
// sent, since actions are read at each query.
void set_accessible_bubble_actions(GtkWindow* window, const std::vector<BubbleAction>& actions) {
  auto* stored =
      static_cast<std::vector<BubbleAction>*>(g_object_get_data(G_OBJECT(window), kActionsKey));
  if (stored == nullptr) {
    if (actions.empty()) return;
    stored = new std::vector<BubbleAction>;
    g_object_set_data_full(
        G_OBJECT(window), kActionsKey, stored,
        +[](gpointer p) { delete static_cast<std::vector<BubbleAction>*>(p); });
  }
  *stored = actions;
}

void set_accessible_bubble_text(GtkWindow* window, std::string_view text) {
  auto* stored = static_cast<std::string*>(g_object_get_data(G_OBJECT(window), kTextKey));
  if (stored == nullptr) {
    if (text.empty()) return;
    stored = new std::string;
    g_object_set_data_full(
        G_OBJECT(window), kTextKey, stored,
        +[](gpointer p) { delete static_cast<std::string*>(p); });
  }
  // Unchanged text sends nothing.
  if (*stored == text) return;
  *stored = std::string(text);
  auto* bubble = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(window), kAccessibleKey));
  // Until the accessible is made, the text is only stored; initialize copies it later.
  if (bubble == nullptr) return;  // nobody has asked yet

  std::string& shown = *as_bubble(bubble)->text;
  auto characters = [](const std::string& s) {
    return static_cast<gint>(g_utf8_strlen(s.c_str(), -1));
  };
  // A change is reported as removing all old text and inserting all new text at offset 0, in
  // characters. For example, "Hi" to "Hello" sends text-remove (0, 2, "Hi") and then text-insert
  // (0, 5, "Hello"). The bubble is emptied before the removal so handlers see it empty.
  bool was_showing = !shown.empty();
  if (was_showing) {
    std::string old = shown;
    shown.clear();
    g_signal_emit_by_name(bubble, "text-remove", 0, characters(old), old.c_str());
  }
  shown = *stored;
  if (!shown.empty()) {
    g_signal_emit_by_name(bubble, "text-insert", 0, characters(shown), shown.c_str());
  }
  atk_object_set_name(bubble, shown.c_str());
  // State changes go out only when emptiness flips: "" to "Hi" notifies VISIBLE and SHOWING as
  // true, while "Hi" to "Hello" notifies neither.
  if (was_showing != !shown.empty()) {
    atk_object_notify_state_change(bubble, ATK_STATE_VISIBLE, !shown.empty());
    atk_object_notify_state_change(bubble, ATK_STATE_SHOWING, !shown.empty());
  }
}

}  // namespace pimblet::windows
