#include "core/shell/bubble_layout.h"

#include <algorithm>

namespace pimblet::shell {

double bubble_text_width(const BubbleDraw& bubble) {
  return std::max(1.0, bubble.width - 2 * (kBubblePadX + kBubbleBorder));
}

BubbleLayout layout_bubble(const BubbleDraw& bubble, int text_lines,
                           const std::vector<double>& label_widths) {
  BubbleLayout out;
  const int lines = std::max(1, text_lines);
  const double text_height = lines * out.line_slot;
  const bool with_actions = !bubble.actions.empty();
  const double row = with_actions ? kActionRowGap + kButtonHeight : 0;
  const double body_height = text_height + row + 2 * (kBubblePadY + kBubbleBorder);
  const double body_bottom = bubble.y + bubble.height - kBubbleTailSpace;
  out.body = {bubble.x, body_bottom - body_height, bubble.width, body_height};
  out.text_top = out.body.y + kBubbleBorder + kBubblePadY;
  if (!with_actions) return out;

  // Left to right from the text's left edge; a row too wide for the body shares what room
  // there is, so no button leaves the body.
  const double left = bubble.x + kBubbleBorder + kBubblePadX;
  const double room = bubble_text_width(bubble);
  const std::size_t n = bubble.actions.size();
  std::vector<double> widths(n);
  double total = kButtonGap * static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    double label = i < label_widths.size() ? label_widths[i] : 0;
    widths[i] = std::max(label, 0.0) + 2 * kButtonPadX;
    total += widths[i];
  }
  if (total > room) {
    double each =
        std::max(1.0, (room - kButtonGap * static_cast<double>(n - 1)) / static_cast<double>(n));
    std::fill(widths.begin(), widths.end(), each);
  }
  const double top = out.text_top + text_height + kActionRowGap;
  double x = left;
  for (double w : widths) {
    out.buttons.push_back({x, top, w, kButtonHeight});
    x += w + kButtonGap;
  }
  return out;
}

std::optional<std::string> action_at(const BubbleDraw& bubble, const BubbleLayout& layout, double x,
                                     double y) {
  for (std::size_t i = 0; i < layout.buttons.size() && i < bubble.actions.size(); ++i) {
    if (layout.buttons[i].contains(x, y)) return bubble.actions[i].id;
  }
  return std::nullopt;
}

}  // namespace pimblet::shell
