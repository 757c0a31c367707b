#pragma once
// When a page whose web process died is loaded again: at once a few times within a
// sliding window; past that at a slow pace (so a page that kills its process on every
// load cannot keep the program busy restarting it, yet one that died of something
// passing comes back by itself). A slow reload that then lives a whole window brings
// quick reloads back.
#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace pimblet::shell {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  struct Plan {
    Clock::duration delay{};   // zero: load the page again at once
    bool slowed_down = false;  // this death ended the quick reloads: say so, once
  };

  explicit ReloadBudget(int max_reloads = 3, Clock::duration window = std::chrono::seconds(60),
                        Clock::duration slow_interval = std::chrono::seconds(60))
      : max_reloads_(max_reloads), window_(window), slow_interval_(slow_interval) {}

  // A death at `now`: when to load the page again.
  Plan plan(Clock::time_point now);
  bool slow() const { return slow_; }
  int max_reloads() const { return max_reloads_; }
  Clock::duration window() const { return window_; }
  Clock::duration slow_interval() const { return slow_interval_; }

 private:
  int max_reloads_;
  Clock::duration window_;
  Clock::duration slow_interval_;
  std::deque<Clock::time_point> recent_;  // quick reloads within the window
  bool slow_ = false;
  Clock::time_point last_load_{};  // when the page was last loaded again
};

// The one log line for a page lost (`what`, e.g. "[WINDOW] The companion page's web process
// crashed") under `plan`: "<what>; loading the page again" for a quick reload; "<what> again
// after 3 reloads within 60 s; [its window is hidden and ]the page is tried again every 60 s"
// when the quick reloads end; empty while it is tried slowly, which was said once already.
std::string reload_log_line(std::string_view what, const ReloadBudget& budget,
                            const ReloadBudget::Plan& plan, bool window_hidden);

}  // namespace pimblet::shell
