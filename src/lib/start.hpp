#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "config/app_context.hpp"
#include "platform/app_builder.hpp"
#include "platform/backend.hpp"
#include "platform/linux/engine_memory.hpp"
#include "platform/services/updater/update_http.hpp"
#include "src/lib/credentials/credential_store.hpp"

namespace host {

using ContextFactory = std::function<config::AppContext()>;

// The name of the start-up thread, as it stands in fatal-error reports.
inline constexpr const char* startup_thread_name = "create generated app context";

// What a test build may change of the host; the program runs with the
// defaults.
struct HostSettings {
  // A check or download of the updater that receives no byte for this long
  // fails.
  std::chrono::milliseconds update_stall_limit{std::chrono::seconds(60)};
  // An update check whose answer takes longer than this fails.
  std::chrono::milliseconds update_check_time_limit{std::chrono::minutes(2)};
  // An update download slower than this fails.
  platform::UpdateSpeedFloor update_speed_floor{};
  // What the backend does to keep the web engine's memory small.
  platform::linux_backend::EngineMemoryLevers engine_memory;
};

// The application builder with every service and handler registered, in
// the order the host registers them. The host commands use `credentials`.
platform::AppBuilder make_builder(CredentialStore& credentials, const HostSettings& settings = {});

// The start-up thread's body.
config::AppContext context_thread();

// Builds the context on a thread of its own with an 8 MiB stack and waits
// for it; none when the body failed (its report is written).
std::optional<config::AppContext> build_context(const ContextFactory& make_context);

// Makes the process not dumpable (no core file, no other process of the
// user reads its memory), registers everything, builds the context and
// runs the application on `backend`. Answers the exit status; writes the
// reports of a failed start.
int run_app(platform::Backend& backend, const ContextFactory& make_context, CredentialStore& credentials,
            const HostSettings& settings = {});

// The host on this system's backend; ends the process.
[[noreturn]] void run(const HostSettings& settings = {});

}  // namespace host
