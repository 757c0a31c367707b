#pragma once
// The timers of one script context in the order they fall due: by due time, then by when
// they were set. A GLib source per timer would run, after the loop was held up past several
// at once, the first one set rather than the first one due, which a browser never does.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace pimblet::script {

class TimerQueue {
 public:
  using Micros = std::int64_t;  // monotonic time, as g_get_monotonic_time

  // A new timer due `delay` after `now` (an interval repeats every `delay`); its id is
  // positive and never reused.
  std::uint32_t add(Micros now, Micros delay, bool repeat);
  // False when there is no such timer (run, cleared, or never set).
  bool remove(std::uint32_t id);
  // The timer to run at `now`, if one is due: a one-shot timer leaves the queue, an
  // interval is due again `delay` after `now`.
  std::optional<std::uint32_t> take_due(Micros now);
  // When the next timer falls due.
  std::optional<Micros> next_due() const;
  bool contains(std::uint32_t id) const { return timers_.count(id) > 0; }

 private:
  struct Timer {
    Micros due;
    std::uint64_t order;
    Micros delay;
    bool repeat;
  };
  using Key = std::tuple<Micros, std::uint64_t, std::uint32_t>;
  static Key key(std::uint32_t id, const Timer& t) { return {t.due, t.order, id}; }

  std::map<std::uint32_t, Timer> timers_;
  std::set<Key> queue_;
  std::uint32_t last_id_ = 0;
  std::uint64_t last_order_ = 0;
};

}  // namespace pimblet::script
