// Replaces the C library's socket and socketpair for the host process: every
// socket is created close-on-exec. The web engine starts its web processes
// with the descriptors the host holds open at that moment, and libcurl
// creates some without the flag (its wake-up pair, the threaded resolver's
// pair for each lookup, its test for IPv6), so a new web process would hold
// the host's connections. The flag is set by the call that creates the
// socket, never afterwards, since another thread may start a process in
// between. A descriptor meant for a child is handed to it by the spawn,
// which duplicates it into the child without the flag.

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int socket(int domain, int type, int protocol) noexcept {
  return static_cast<int>(::syscall(SYS_socket, domain, type | SOCK_CLOEXEC, protocol));
}

extern "C" int socketpair(int domain, int type, int protocol, int pair[2]) noexcept {
  return static_cast<int>(::syscall(SYS_socketpair, domain, type | SOCK_CLOEXEC, protocol, pair));
}
