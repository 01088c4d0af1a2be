#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::linux_backend {

// The mark that lets a call to the ipc scheme reach the host's reading of
// its body (see `ipc_body_guard.hpp`). The host gives every web process a key
// of its own as the process starts (`body_guard_marks.hpp`); the process's
// body guard puts a mark made with that key on each call it sends, in a
// header: the engine shows a page the address of a call, never the headers
// it was sent with.
//
// A mark reads "<process>.<count>.<tag>": the process's number, the mark's
// number within the process (from 1), and the HMAC-SHA256 of the two, as
// "<process>.<count>", with the process's key, in lower-case hex.

inline constexpr std::string_view body_guard_mark_header = "tessaloom-body-guard";

// What a web process is given as it starts.
struct BodyGuardKey {
  std::uint64_t process = 0;
  std::string secret;  // 64 hex digits
};

std::string make_body_guard_mark(const BodyGuardKey& key, std::uint64_t count);

}  // namespace platform::linux_backend
