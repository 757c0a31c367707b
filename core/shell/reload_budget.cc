#include "core/shell/reload_budget.h"

namespace pimblet::shell {

bool ReloadBudget::spend(Clock::time_point now) {
  if (exhausted_) return false;
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= max_reloads_) {
    exhausted_ = true;
    return false;
  }
  recent_.push_back(now);
  return true;
}

}  // namespace pimblet::shell
