#pragma once
// Where the parts of a speech bubble go inside its area: the body at the bottom (above the
// tail's dots), the text in it, and under the text a row of buttons. Pure arithmetic on
// measured text, shared by the paint and by the hit test so both agree on every pixel.
#include <optional>
#include <string>
#include <vector>

#include "core/shell/draw_list.h"

namespace pimblet::shell {

inline constexpr double kBubbleTailSpace = 38, kBubblePadX = 14, kBubblePadY = 11;
inline constexpr double kBubbleRadius = 10, kBubbleBorder = 1.5;
inline constexpr double kBubbleFontPx = 13, kBubbleLineHeight = 1.35;
inline constexpr double kButtonHeight = 24, kButtonPadX = 10, kButtonGap = 6;
// Between the text and the buttons; with the button height, what actions add to the body.
inline constexpr double kActionRowGap = 8;

struct BoxF {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

struct BubbleLayout {
  BoxF body;
  double text_top = 0;  // the first line's slot
  double line_slot = kBubbleLineHeight * kBubbleFontPx;
  std::vector<BoxF> buttons;  // in the order of the bubble's actions
};

// The width the text wraps at.
double bubble_text_width(const BubbleDraw& bubble);

// `text_lines` as the text wraps at that width (at least one); `label_widths` the measured
// width of each action's label, in order.
BubbleLayout layout_bubble(const BubbleDraw& bubble, int text_lines,
                           const std::vector<double>& label_widths);

// The action whose button holds the point (logical pixels inside the window).
std::optional<std::string> action_at(const BubbleDraw& bubble, const BubbleLayout& layout, double x,
                                     double y);

}  // namespace pimblet::shell
