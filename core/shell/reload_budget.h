#pragma once
// How often a page whose web process died is loaded again: a few times within a sliding
// window, then never again, so a page that kills its process on every load cannot keep
// the program busy restarting it.
#include <chrono>
#include <deque>

namespace pimblet::shell {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReloadBudget(int max_reloads = 3, Clock::duration window = std::chrono::seconds(60))
      : max_reloads_(max_reloads), window_(window) {}

  // Asks for one reload at `now`: true while fewer than `max_reloads` happened in the
  // window before it. The first refusal is final.
  bool spend(Clock::time_point now);
  bool exhausted() const { return exhausted_; }
  int max_reloads() const { return max_reloads_; }
  Clock::duration window() const { return window_; }

 private:
  int max_reloads_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
  bool exhausted_ = false;
};

}  // namespace pimblet::shell
