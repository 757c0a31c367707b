#pragma once
// The speech bubble for screen readers. The core paints the bubble, so nothing on screen
// carries its words to assistive technology: the companion window's accessible gets one
// more child, a notification whose name and text are the bubble's, empty while there is
// none. Its actions are the bubble's buttons. It is made only when an assistive technology
// asks for the window's children.
#include <string_view>
#include <vector>

#include "core/shell/draw_list.h"
#include "core/shell/gtk_handles.h"

namespace pimblet::windows {

// A GtkApplicationWindow whose accessible holds the bubble.
GtkWindow* new_window_with_bubble_accessible(GtkApplication* app);

// Follows the bubble drawn now; assistive technologies hear of each change.
void set_accessible_bubble_text(GtkWindow* window, std::string_view text);

// The bubble's buttons, offered as the notification's actions (name: the id; localized
// name: the label); taking one sends `bubble:action` as a click would.
void set_accessible_bubble_actions(GtkWindow* window,
                                   const std::vector<shell::BubbleAction>& actions);

}  // namespace pimblet::windows
