/*
 * Ends the program for the page, either plainly or after arranging a relaunch. Both routes resolve
 * the call before asking the app to exit, and an unknown command is rejected.
 */
#include "platform/services/process_service.hpp"

#include <climits>

#include "config/access_check.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"

namespace platform {

ProcessService::ProcessService(Relaunch relaunch) : relaunch_(std::move(relaunch)) {}

void ProcessService::invoke(App& app, Invocation call) {
  const Arguments args(call);
  if (call.command == "exit") {
    const Json* code = args.find("code");
    // The range is tested at 64 bits because narrowing first could turn 4294967296 into 0 and let
    // it through. A float such as 0.0 is refused too.
    if (!code || !code->is_number_integer() || code->get<std::int64_t>() < INT_MIN ||
        code->get<std::int64_t>() > INT_MAX) {
      return call.responder.reject(args.invalid("code", "expected a 32-bit integer"));
    }
    // 101 stands for a fatal error of the host; no other status is the
    // program's.
    if (code->get<std::int64_t>() != 0) {
      return call.responder.reject(args.invalid("code", "the program exits with status 0 only"));
    }
    call.responder.resolve(nullptr);
    app.exit(0);
    return;
  }
  if (call.command == "restart") {
    // Runs before the answer and the exit, so if it throws, neither happens and the program keeps
    // its current run.
    relaunch_();
    call.responder.resolve(nullptr);
    app.exit(0);
    return;
  }
  call.responder.reject(config::command_not_found("plugin:process|" + call.command));
}

}  // namespace platform
