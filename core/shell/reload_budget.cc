#include "core/shell/reload_budget.h"

namespace pimblet::shell {

ReloadBudget::Plan ReloadBudget::plan(Clock::time_point now) {
  if (slow_) {
    if (now - last_load_ < window_) {
      last_load_ = now + slow_interval_;
      return Plan{slow_interval_, false};
    }
    // The last slow reload lived a whole window: whatever killed it has passed.
    slow_ = false;
    recent_.clear();
  }
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= max_reloads_) {
    slow_ = true;
    recent_.clear();
    last_load_ = now + slow_interval_;
    return Plan{slow_interval_, true};
  }
  recent_.push_back(now);
  last_load_ = now;
  return Plan{};
}

std::string reload_log_line(std::string_view what, const ReloadBudget& budget,
                            const ReloadBudget::Plan& plan, bool window_hidden) {
  if (plan.delay == ReloadBudget::Clock::duration::zero()) {
    return std::string(what) + "; loading the page again";
  }
  if (!plan.slowed_down) return {};
  auto seconds = [](ReloadBudget::Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  };
  return std::string(what) + " again after " + std::to_string(budget.max_reloads()) +
         " reloads within " + seconds(budget.window()) + " s; " +
         (window_hidden ? "its window is hidden and " : "") + "the page is tried again every " +
         seconds(budget.slow_interval()) + " s";
}

}  // namespace pimblet::shell
