/*
 * Runs the application from start to exit and passes events between the backend and the code that
 * handles them. `run` sets up the services, then creates the windows, then calls the setup hook,
 * and only then enters the event loop. From there the backend's window, tray and menu events and
 * the page's calls come in through the `on_` methods, which hand them to the registered handlers
 * or the bridge. Handlers run inside `guarded`, and the flag it sets, `fatal_pending_`, stops
 * further handlers and decides the exit status.
 */
#include "platform/application.hpp"

#include <algorithm>
#include <cstdio>

#include "base/fatal.hpp"
#include "platform/page_scripts.hpp"
#include "platform/services/event_service.hpp"
#include "platform/services/window_service.hpp"

namespace platform {

// Members are initialised in the order of their declaration, so services_ and bridge_key_ are
// ready when bridge_ is built from them.
Application::Application(AppBuilder builder, config::AppContext context, Backend& backend,
                         AccessCheck access)
    : context_(std::move(context)),
      backend_(backend),
      services_(builder.take_services()),
      window_event_handlers_(builder.window_event_handlers()),
      setup_hook_(builder.setup_hook()),
      bridge_key_(builder.bridge_key()),
      bridge_(bridge_key_, std::move(access), services_, builder.commands()) {
  // The shell's built-in services, after the builder's: every application
  // has them. The event service hears every window event.
  auto events = std::make_unique<EventService>();
  // The reference stays good after the move below, which hands over the pointer while the service
  // itself stays where it is. It has to be taken before `events` is emptied.
  window_event_handlers_.push_back(
      [&service = *events](App&, Window& window, const WindowEvent& event) { service.on_window_event(window, event); });
  services_.push_back(std::make_unique<WindowService>());
  services_.push_back(std::move(events));
}

Application::~Application() = default;

// Runs `body` unless a fatal error is already pending. An exception derived from std::exception is
// reported here, whereas a FatalError has been reported before; both set the flag and ask the loop
// to quit. Other exception types pass through.
template <typename F>
void Application::guarded(F&& body) {
  if (fatal_pending_) return;
  try {
    body();
  } catch (const base::FatalError&) {
    // Reported where it was raised; the loop ends after this message.
    fatal_pending_ = true;
    backend_.quit_loop();
  } catch (const std::exception& error) {
    base::write_fatal_report(error.what(), std::source_location::current());
    fatal_pending_ = true;
    backend_.quit_loop();
  }
}

std::expected<int, StartError> Application::run() {
  if (auto ready = backend_.init({.identifier = context_.config.identifier}); !ready) {
    return std::unexpected(StartError{StartError::Kind::run, ready.error().message});
  }
  for (auto& service : services_) {
    if (auto ready = service->setup(*this); !ready) {
      return std::unexpected(StartError{StartError::Kind::run, ready.error().message});
    }
  }
  for (const auto& window_config : context_.config.windows) {
    // Such a window stays configured but is not made at start.
    if (!window_config.create) continue;
    auto window = backend_.create_window(window_config, *this);
    if (!window) return std::unexpected(StartError{StartError::Kind::setup, window.error().message});
    windows_.push_back(std::move(*window));
  }

  std::optional<Error> setup_error;
  guarded([&] {
    if (auto ready = setup_hook_(*this); !ready) setup_error = ready.error();
  });
  if (setup_error) {
    return std::unexpected(StartError{StartError::Kind::setup,
                                      "error encountered during setup hook: " + setup_error->message});
  }
  // A hook that threw leaves setup_error empty, so this separate check keeps the loop from being
  // entered.
  if (fatal_pending_) return base::fatal_exit_status;

  backend_.run_loop();
  if (fatal_pending_) return base::fatal_exit_status;

  // Reached only after an orderly end of the loop. If one service fails fatally here, the guard
  // skips those after it and the status becomes the fatal one.
  for (auto& service : services_) {
    guarded([&] { service->on_exit(*this); });
  }
  return fatal_pending_ ? base::fatal_exit_status : exit_status_;
}

Window* Application::get_window(std::string_view label) {
  const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : it->get();
}

void Application::exit(int status) {
  // The status is stored in the queued task together with the quit, so neither takes effect while
  // the caller is still running.
  backend_.post([this, status] {
    exit_status_ = status;
    backend_.quit_loop();
  });
}

std::string Application::next_tray_icon_id() { return std::to_string(next_tray_icon_++); }

Result<> Application::build_tray_icon(TrayIconOptions options) {
  // Handlers are registered only once the backend has made the icon, so a failed attempt leaves
  // none behind.
  auto presence = backend_.create_tray_icon(options, *this);
  if (!presence) return std::unexpected(presence.error());
  if (options.on_menu_event) menu_handlers_.push_back(std::move(options.on_menu_event));
  // Kept by icon id: building an icon with the same id again replaces this handler, while menu
  // handlers add up.
  if (options.on_tray_icon_event) tray_icon_handlers_[options.id] = std::move(options.on_tray_icon_event);
  if (options.on_tray_host_at_start) tray_host_at_start_handlers_.push_back(std::move(options.on_tray_host_at_start));
  if (options.on_tray_host_presence) tray_host_presence_handlers_.push_back(std::move(options.on_tray_host_presence));
  // Comes after the registrations so that this icon's own start handler hears the answer. An empty
  // presence means it is not known yet; on_tray_host_presence then settles it later.
  if (*presence) settle_tray_host(**presence);
  return {};
}

void Application::post(std::function<void()> task) { backend_.post(std::move(task)); }

void Application::on_window_event(Window& window, const WindowEvent& event) {
  // Nothing takes what waits for a page that is gone.
  if (std::holds_alternative<PageLoadStarted>(event) || std::holds_alternative<Destroyed>(event)) {
    channel_data_.page_gone(window.label());
  }
  // Without its page the app does nothing at all, while its tray icon stays.
  if (const auto* ended = std::get_if<PageProcessEnded>(&event)) {
    guarded([&] { reload_ended_page(window, *ended); });
  }
  // Each handler has its own guard; after a fatal error in one, the remaining ones are skipped.
  for (const auto& handler : window_event_handlers_) {
    guarded([&] { handler(*this, window, event); });
  }
}

void Application::reload_ended_page(Window& window, const PageProcessEnded& ended) {
  const std::string& label = window.label();
  // Each window label has its own bound, made when its page process first ends, so one window's
  // failures do not use up another's reloads.
  if (!page_reloads_[label].admit(PageReloadBound::Clock::now())) {
    base::fatal("the web process of window \"" + label + "\" " + ended.reason + ", the " +
                std::to_string(PageReloadBound::max_reloads + 1) + "th end within " +
                std::to_string(PageReloadBound::window.count()) + " s; its page is not loaded again");
  }
  std::fprintf(stderr, "web view: the web process of window \"%s\" %s; its page is loaded again\n", label.c_str(),
               ended.reason);
  window.load_page_again();
}

config::PageResponse Application::serve_page(std::string_view url) {
  return config::serve_page(context_.assets, url, page_origin);
}

void Application::on_call(IncomingCall call) {
  guarded([&] { bridge_.dispatch(*this, std::move(call)); });
}

std::vector<std::string> Application::page_scripts(std::string_view window_label) {
  // The bridge script comes first, followed by the services' scripts in service order, the
  // built-in ones last.
  std::vector<std::string> scripts{bridge_script(bridge_key_, window_label)};
  for (const auto& service : services_) {
    for (auto& script : service->page_scripts()) scripts.push_back(std::move(script));
  }
  return scripts;
}

void Application::on_tray_icon_event(TrayIconEvent event) {
  const auto it = tray_icon_handlers_.find(event.id);
  // Events of an icon built without a handler are dropped.
  if (it == tray_icon_handlers_.end()) return;
  guarded([&] {
    // The icon takes the id before the event is moved into the handler.
    TrayIcon icon(*this, event.id);
    it->second(icon, std::move(event));
  });
}

void Application::on_menu_event(MenuEvent event) {
  for (const auto& handler : menu_handlers_) {
    guarded([&] { handler(*this, event); });
  }
}

void Application::on_tray_host_presence(TrayHostPresence presence) {
  // The first report counts as the state at start and goes to the start handlers. After that only
  // changes are passed on, and to the other list of handlers.
  if (!tray_host_known_) return settle_tray_host(presence);
  if (presence == tray_host_presence_) return;
  tray_host_presence_ = presence;
  for (const auto& handler : tray_host_presence_handlers_) {
    guarded([&] { handler(*this, presence); });
  }
}

void Application::settle_tray_host(TrayHostPresence presence) {
  // Both fields are set before the handlers run, so a handler that asks tray_host_presence() gets
  // the new value.
  tray_host_known_ = true;
  tray_host_presence_ = presence;
  for (const auto& handler : tray_host_at_start_handlers_) {
    guarded([&] { handler(*this, presence); });
  }
}

}  // namespace platform
