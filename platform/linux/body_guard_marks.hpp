#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform::linux_backend {

// The marks that let a call to the ipc scheme reach the host's reading of
// its body (see `ipc_body_guard.hpp`). The host gives every web process a key
// of its own as the process starts; the process's body guard puts a mark
// made with that key on each call it sends, in a header: the engine shows a
// page the address of a call, never the headers it was sent with. The host
// takes each mark once, before it touches the call's body.
//
// A mark reads "<process>.<count>.<tag>": the process's number, the mark's
// number within the process (from 1), and the HMAC-SHA256 of the two, as
// "<process>.<count>", with the process's key, in lower-case hex.

inline constexpr std::string_view body_guard_mark_header = "Tessaloom-Body-Guard";

// What a web process is given as it starts.
struct BodyGuardKey {
  std::uint64_t process = 0;
  std::string secret;  // 64 hex digits
};

std::string make_body_guard_mark(const BodyGuardKey& key, std::uint64_t count);

// The host's half: the keys it gave, and which marks were taken.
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
