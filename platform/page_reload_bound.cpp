/*
 * Keeps the times of admitted reloads as a sliding window: after reloads at 0, 10 and 20 s, one at
 * 59 s is refused and one at 60 s passes.
 */
#include "platform/page_reload_bound.hpp"

namespace platform {

bool PageReloadBound::admit(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= window) reloads_.pop_front();
  // A refused reload is not recorded, so asking again does not lengthen the wait.
  if (reloads_.size() >= max_reloads) return false;
  reloads_.push_back(now);
  return true;
}

}  // namespace platform
