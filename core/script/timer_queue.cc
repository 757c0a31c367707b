/*
 * Each timer sits both in an id map and in a set keyed (due, order, id); remove rebuilds a timer's
 * key from the map, and take_due pops the set's smallest key.
 */
#include "core/script/timer_queue.h"

namespace pimblet::script {

std::uint32_t TimerQueue::add(Micros now, Micros delay, bool repeat) {
  std::uint32_t id = ++last_id_;
  Timer timer{now + delay, ++last_order_, delay, repeat};
  queue_.insert(key(id, timer));
  timers_.emplace(id, timer);
  return id;
}

bool TimerQueue::remove(std::uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  queue_.erase(key(id, it->second));
  timers_.erase(it);
  return true;
}

std::optional<std::uint32_t> TimerQueue::take_due(Micros now) {
  if (queue_.empty() || std::get<0>(*queue_.begin()) > now) return std::nullopt;
  std::uint32_t id = std::get<2>(*queue_.begin());
  queue_.erase(queue_.begin());
  Timer& timer = timers_.at(id);
  if (!timer.repeat) {
    timers_.erase(id);
    return id;
  }
  // Re-armed from now, not from the old due time: delay 100 taken late at 1030 is next due at
  // 1130, and its fresh order puts it after timers already set for that time.
  timer.due = now + timer.delay;
  timer.order = ++last_order_;
  queue_.insert(key(id, timer));
  return id;
}

std::optional<TimerQueue::Micros> TimerQueue::next_due() const {
  if (queue_.empty()) return std::nullopt;
  return std::get<0>(*queue_.begin());
}

}  // namespace pimblet::script
