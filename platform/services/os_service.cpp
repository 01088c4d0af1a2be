/*
 * Reads the kernel release once at construction and writes it, with fixed platform facts, into a
 * script that defines a frozen global in the page; commands are all rejected.
 */
#include "platform/services/os_service.hpp"

#include <sys/utsname.h>

namespace platform {
namespace {

std::string kernel_release() {
  utsname names{};
  // A failed uname yields an empty version rather than an error.
  return ::uname(&names) == 0 ? names.release : "";
}

}  // namespace

OsService::OsService() : version_(kernel_release()) {}

std::vector<std::string> OsService::page_scripts() const {
  const Json record = {{"eol", "\n"},           {"os_type", "linux"}, {"platform", "linux"},
                       {"family", "unix"},      {"version", version_}, {"arch", "x86_64"},
                       {"exe_extension", ""}};
  // The JSON dump escapes the newline in "eol", so it stays a valid JavaScript literal.
  return {"Object.defineProperty(window, \"__TESSALOOM_OS__\", { value: Object.freeze(" + record.dump() +
          "), writable: false, configurable: false });"};
}

void OsService::invoke(App&, Invocation call) {
  call.responder.reject("Command plugin:os|" + call.command + " not found");
}

}  // namespace platform
