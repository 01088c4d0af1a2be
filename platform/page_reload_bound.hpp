#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace platform {

// How often a page whose web process ended may be loaded again: at most
// `max_reloads` times in any `window` of time, so that a page that takes its
// web process down each time it loads does not loop.
class PageReloadBound {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t max_reloads = 3;
  static constexpr std::chrono::seconds window{60};

  // Counts a reload at `now` and tells whether it stays within the bound.
  bool admit(Clock::time_point now);

 private:
  std::deque<Clock::time_point> reloads_;  // within the window, oldest first
};

}  // namespace platform
