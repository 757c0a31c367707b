#pragma once
// What the core sends the companion page about the pointer: a position read at most once
// per interval, sent only when it differs from the last one sent. Display-free; the GTK
// glue reads the pointer on a timer and asks this what to send.
#include <optional>

namespace pimblet::shell {

struct CursorPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const CursorPoint&, const CursorPoint&) = default;
};

class CursorWatch {
 public:
  static constexpr int kMinIntervalMs = 16;
  static constexpr int kMaxIntervalMs = 1000;

  // 0 (or less) stops; anything else is clamped to kMinIntervalMs..kMaxIntervalMs.
  static int clamp_interval(double ms);

  // Watches at `interval_ms` (already clamped; 0 stops). A watch started afresh forgets
  // the last position sent, so the page hears where the cursor is now; a changed
  // interval keeps it.
  void set_interval(int interval_ms);
  bool watching() const { return interval_ms_ > 0; }
  int interval_ms() const { return interval_ms_; }

  // A position was read: true when it is to be sent.
  bool on_read(CursorPoint p);

 private:
  int interval_ms_ = 0;
  std::optional<CursorPoint> last_sent_;
};

}  // namespace pimblet::shell
