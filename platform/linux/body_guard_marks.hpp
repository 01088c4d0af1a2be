#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/linux/body_guard_mark.hpp"

namespace platform::linux_backend {

// The host's half of the body guard's marks (`body_guard_mark.hpp`): the
// keys it gave the web processes, and which marks were taken. The host takes
// each mark once, before it touches the call's body.
class BodyGuardMarks {
 public:
  // Marks of a process older than its newest this many are refused, as are
  // those of a process whose key is no longer kept.
  static constexpr std::size_t marks_kept = 4096;
  static constexpr std::size_t processes_kept = 16;

  // A new key for a web process that is about to start.
  BodyGuardKey issue_key();

  // Whether `mark` was made with a kept key and was not taken yet; if so it
  // is taken now.
  bool take(std::string_view mark);

 private:
  struct Process {
    BodyGuardKey key;
    std::uint64_t newest = 0;
    std::bitset<marks_kept> taken;  // bit n: the mark numbered newest - n
  };
  std::deque<Process> processes_;
  std::uint64_t next_process_ = 1;
};

}  // namespace platform::linux_backend
