#include "core/shell/move_watch.h"

#include <algorithm>

namespace pimblet::shell {

void MoveWatch::requested(WindowPoint p) {
  requests_.push_back(p);
  if (requests_.size() > kOutstanding) requests_.pop_front();
}

bool MoveWatch::moved_elsewhere(WindowPoint p) {
  bool unchanged = last_seen_ && *last_seen_ == p;
  last_seen_ = p;
  if (unchanged) return false;
  auto match = std::find(requests_.begin(), requests_.end(), p);
  if (match == requests_.end()) return true;
  // Requests older than the one that arrived are done with; it may still be seen again.
  requests_.erase(requests_.begin(), match);
  return false;
}

}  // namespace pimblet::shell
