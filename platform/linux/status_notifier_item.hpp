#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/icon_image.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GVariant GVariant;

namespace platform::linux_backend {

// What a panel asks of the item, and what becomes of its registration.
struct StatusNotifierItemEvents {
  std::function<void(int x, int y)> activate;            // the primary action: a left click
  std::function<void(int x, int y)> secondary_activate;  // a middle click
  std::function<void(int x, int y)> context_menu;        // the menu, where the panel does not show it itself
  std::function<void()> registration_changed;            // see `registration`
};

// A tray icon of the status notifier protocol: an object on the session
// bus that the panels' watcher (org.kde.StatusNotifierWatcher) lists, and
// that every panel shows, with its menu at `menu_path`. The item follows the
// watcher: it registers whenever one takes the watcher's name, at start or
// later (a panel started after the app, or restarted), and again when the
// watcher drops it or, after a refusal, when a host registers with the
// watcher. It registers under the conventional name of its process, or under
// its connection's unique name where another process holds that one.
class StatusNotifierItem {
 public:
  // Null without a session bus.
  static std::unique_ptr<StatusNotifierItem> create(std::string id, const std::optional<config::IconImage>& icon,
                                                    std::string menu_path, StatusNotifierItemEvents events);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // What has become of the item's registration with a watcher, and whether
  // the watcher has a host (a panel that shows the items it lists).
  enum class Registration {
    none,   // no watcher owns its name, or the watcher did not take the
            // item, dropped it, or has no host
    asked,  // a watcher owns its name and has not answered yet, whether it
            // takes the item or whether it has a host: from the start where
            // one owns it then
    taken,  // the watcher lists the item and has a host
  };
  Registration registration() const;
  // How long a watcher has to answer whether it has a host, and how long the
  // start waits for its answers. A panel's watcher answers at once; one that
  // has not answered by then leaves the app with the rules of a desktop
  // without a tray until it lists the item and has a host.
  static constexpr int answer_wait_ms = 5000;

  // D-Bus callbacks.
  void on_method_call(const char* method, GVariant* parameters);
  GVariant* property(const char* name) const;
  // Whether the item got its conventional bus name.
  void on_name_answer(bool acquired);
  // `owner`: the watcher's unique name, null once no process owns its name.
  void on_watcher(const char* owner);
  void on_watcher_signal(const char* signal, GVariant* parameters);
  void on_registration_answer(bool taken, const char* error);
  void on_host_answer(bool host);

 private:
  StatusNotifierItem(GDBusConnection* connection, std::string id, std::string menu_path,
                     StatusNotifierItemEvents events);
  void try_to_register();
  void register_again();
  void read_host();
  void set_registration(Registration registration);
  // Tells `registration_changed` when `registration()` changed.
  void follow();

  GDBusConnection* connection_;
  std::string id_;
  std::string menu_path_;
  StatusNotifierItemEvents events_;
  std::string conventional_name_;
  // The name the item registers under, once the bus has answered whether
  // the conventional one is the item's.
  std::string bus_name_;
  GVariant* icon_pixmap_ = nullptr;
  unsigned object_id_ = 0;
  unsigned name_owner_id_ = 0;
  unsigned watcher_watch_id_ = 0;
  unsigned watcher_signals_id_ = 0;
  unsigned register_again_id_ = 0;
  GCancellable* registration_call_ = nullptr;
  GCancellable* host_call_ = nullptr;
  bool watcher_present_ = false;
  // When the item last asked a watcher to take it (g_get_monotonic_time).
  std::int64_t asked_at_ = 0;
  // The watcher's answer to the registration alone.
  Registration registration_ = Registration::none;
  enum class Host { unknown, present, absent };
  Host host_ = Host::unknown;
  // What `registration()` was when `registration_changed` last told it.
  Registration told_ = Registration::none;
};

}  // namespace platform::linux_backend
