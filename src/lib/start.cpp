/*
 * Assembles the desktop host and runs it to its exit status. run() supplies the real backend and
 * credential store to run_app(), which registers the services, has the context built on a separate
 * thread and hands both to the application. Fatal errors travel as exceptions after their report
 * is written: the thread body catches those of the context, and run_app() turns the others into
 * the fatal exit status.
 */
#include "src/lib/start.hpp"

#include <pthread.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/application.hpp"
#include "base/fatal.hpp"
#include "platform/linux/gio_opener.hpp"
#include "platform/linux/gtk_backend.hpp"
#include "platform/linux/gtk_dialogs.hpp"
#include "platform/linux/linux_updater.hpp"
#include "platform/linux/relaunch.hpp"
#include "base/named_thread.hpp"
#include "platform/services/dialog_service.hpp"
#include "platform/services/files/fs_service.hpp"
#include "platform/services/http/http_root_certificates.hpp"
#include "platform/services/http/http_service.hpp"
#include "platform/services/opener_service.hpp"
#include "platform/services/os_service.hpp"
#include "platform/services/process_service.hpp"
#include "platform/services/shell_service.hpp"
#include "platform/services/store/store_service.hpp"
#include "platform/services/updater/updater_service.hpp"
#include "base/stack_overflow.hpp"
#include "src/lib/access.hpp"
#include "src/lib/commands/command_handler.hpp"
#include "src/lib/credentials/linux/secret_service_store.hpp"
#include "src/lib/hide_on_close.hpp"
#include "src/lib/tray.hpp"

namespace host {
namespace {

// Set explicitly, so that the size does not depend on the system's default for new threads.
constexpr std::size_t startup_stack_bytes = 8 * 1024 * 1024;

// Shared between build_context() and its thread without a lock: the creator touches it only before
// the start and after the join. An empty result means that the body failed.
struct StartupJob {
  const ContextFactory* make_context;
  std::optional<config::AppContext> result;
};

// No exception may leave a thread's start function, as that would terminate the process, so
// failures end here and leave `result` empty.
void* startup_thread_body(void* data) {
  auto& job = *static_cast<StartupJob*>(data);
  // Comes before the context is made, so that reports of a failure carry this name.
  base::enter_named_thread(startup_thread_name);
  try {
    job.result = (*job.make_context)();
  } catch (const base::FatalError&) {
    // Reported where it was raised.
  } catch (const std::exception& error) {
    base::write_fatal_report(error.what(), std::source_location::current());
  }
  return nullptr;
}

}  // namespace

// `credentials` is captured by reference in the command handler, so the store must outlive the
// builder and the application made from it.
platform::AppBuilder make_builder(CredentialStore& credentials, const HostSettings& settings) {
  platform::AppBuilder builder;
  // Folders the user picks in the dialog join the file service's own scope.
  auto picked = std::make_shared<platform::PickedPaths>();
  // Bodies of HTTP answers the page has not read, which the file service
  // writes into files.
  auto bodies = std::make_shared<platform::ResponseBodies>();
  builder.service(std::make_unique<platform::ProcessService>(platform::linux_backend::relaunch_at_exit));
  builder.service(std::make_unique<platform::UpdaterService>(platform::UpdaterServiceOptions{
      .system = platform::linux_backend::linux_updater_system(),
      .root_certificates = platform::http_root_certificates(),
      .stall_limit = settings.update_stall_limit,
      .check_time_limit = settings.update_check_time_limit,
      .download_speed_floor = settings.update_speed_floor}));
  // Holds the same `bodies` object as the file service below; separate objects would break the
  // hand-over of answers to files.
  builder.service(std::make_unique<platform::HttpService>(platform::HttpServiceOptions{.bodies = bodies}));
  builder.service(std::make_unique<platform::OsService>());
  builder.service(std::make_unique<platform::OpenerService>(std::make_unique<platform::linux_backend::GioOpener>()));
  builder.on_window_event(hide_on_close);
  builder.setup([](platform::App& app) {
    // The backend has started the web engine, which installed its own fault
    // handlers: the stack-overflow report goes back in front of them.
    base::reclaim_fault_signals();
    // The hook's result is the tray's result, so a tray that cannot be made fails the start.
    return setup_tray(app);
  });
  builder.service(std::make_unique<platform::FsService>(picked, bodies));
  builder.service(std::make_unique<platform::StoreService>());
  // Shares `picked` with the file service registered above.
  builder.service(
      std::make_unique<platform::DialogService>(picked, std::make_unique<platform::linux_backend::GtkDialogs>()));
  builder.service(std::make_unique<platform::ShellService>(std::make_unique<platform::linux_backend::GioOpener>()));
  // Each call is answered before the handler returns, resolved with the command's answer or
  // rejected with its error.
  builder.command_handler([&credentials](platform::App&, platform::Invocation call) {
    auto answer = command_handler(call.command, call.body, credentials);
    if (answer) {
      call.responder.resolve(std::move(*answer));
    } else {
      call.responder.reject(std::move(answer.error()));
    }
  });
  return builder;
}

config::AppContext context_thread() { return config::generated_context(); }

std::optional<config::AppContext> build_context(const ContextFactory& make_context) {
  // Lives on this stack frame, which is sound only because the thread is joined before the
  // function returns.
  StartupJob job{&make_context, std::nullopt};
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, startup_stack_bytes);
  pthread_t thread;
  const int error = ::pthread_create(&thread, &attributes, startup_thread_body, &job);
  ::pthread_attr_destroy(&attributes);
  // pthread_create returns the error number instead of setting errno.
  if (error != 0) {
    base::fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) +
                    " (os error " + std::to_string(error) + ")");
  }
  ::pthread_join(thread, nullptr);
  // The join has ended the thread, so everything it wrote is visible here.
  return std::move(job.result);
}

int run_app(platform::Backend& backend, const ContextFactory& make_context, CredentialStore& credentials,
            const HostSettings& settings) {
  // The process's memory holds the session tokens: no core file gets it,
  // and no other process of the user may read it or attach to it.
  ::prctl(PR_SET_DUMPABLE, 0);
  try {
    // The builder is complete before the context thread starts. Both steps stand inside the try
    // block, so a fatal error in either ends as an exit status.
    platform::AppBuilder builder = make_builder(credentials, settings);
    std::optional<config::AppContext> context = build_context(make_context);
    // The cause has already been reported from the start-up thread; this adds one line and returns
    // directly, without a second fatal report.
    if (!context) {
      std::fputs("the generated application context failed during its creation\n", stderr);
      return base::fatal_exit_status;
    }
    platform::Application application(std::move(builder), std::move(*context), backend, access_check());
    auto status = application.run();
    if (!status) {
      using Kind = platform::StartError::Kind;
      // Errors of kind `run` get a prefix of their own; the remaining kinds are described as
      // set-up failures.
      const std::string message = status.error().kind == Kind::run
                                      ? "error while running the application: " + status.error().description
                                      : "Failed to setup app: " + status.error().description;
      base::fatal(message);
    }
    return *status;
  } catch (const base::FatalError&) {
    return base::fatal_exit_status;
  }
}

void run(const HostSettings& settings) {
  platform::linux_backend::GtkBackend backend(settings.engine_memory);
  SecretServiceCredentialStore credentials;
  // The application lives inside run_app() and is gone when it returns, before the backend and
  // store it refers to.
  const int status = run_app(backend, context_thread, credentials, settings);
  std::fflush(stdout);
  std::fflush(stderr);
  // std::exit does not unwind this frame, so the destructors of `backend` and `credentials` do not
  // run.
  std::exit(status);
}

}  // namespace host
