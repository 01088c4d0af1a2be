#include "platform/linux/status_notifier_item.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/tray.hpp"

namespace platform::linux_backend {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
// The shortest time between two registrations after the first.
constexpr std::int64_t register_again_us = G_USEC_PER_SEC;

constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
  return g_dbus_node_info_lookup_interface(node, item_interface);
}

// The image as the protocol carries it: rows of 32-bit ARGB pixels in
// network byte order (A, R, G, B), from the RGBA bytes of the icon.
GVariant* icon_pixmap(const std::optional<config::IconImage>& icon) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (icon && is_usable_icon(*icon)) {
    std::vector<std::uint8_t> argb(icon->pixels.size());
    for (std::size_t i = 0; i + 3 < icon->pixels.size(); i += 4) {
      argb[i] = icon->pixels[i + 3];
      argb[i + 1] = icon->pixels[i];
      argb[i + 2] = icon->pixels[i + 1];
      argb[i + 3] = icon->pixels[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(icon->width), static_cast<gint32>(icon->height),
                          bytes);
  }
  return g_variant_ref_sink(g_variant_builder_end(&pixmaps));
}

GVariant* no_pixmaps() { return g_variant_new("a(iiay)", nullptr); }

// Cancels the call that `call` is for, if any.
void cancel(GCancellable*& call) {
  if (!call) return;
  g_cancellable_cancel(call);
  g_object_unref(call);
  call = nullptr;
}

// Whether a watcher's signal names the item registered under `bus_name`:
// watchers name an item by that name, some with its object path after it.
bool names_item(GVariant* parameters, const std::string& bus_name) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return false;
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  return service == bus_name || service == bus_name + item_path;
}

}  // namespace

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::create(std::string id,
                                                               const std::optional<config::IconImage>& icon,
                                                               std::string menu_path,
                                                               StatusNotifierItemEvents events) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return nullptr;
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(connection, std::move(id), std::move(menu_path), std::move(events)));
  item->icon_pixmap_ = icon_pixmap(icon);

  static const GDBusInterfaceVTable vtable{
      .method_call =
          [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            static_cast<StatusNotifierItem*>(data)->on_method_call(method, parameters);
          },
      .get_property = [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                         gpointer data) { return static_cast<StatusNotifierItem*>(data)->property(name); },
      .set_property = nullptr,
      .padding = {}};
  item->object_id_ = g_dbus_connection_register_object(connection, item_path, item_interface_info(), &vtable,
                                                       item.get(), nullptr, nullptr);

  // Whether a watcher will be asked to take the item is known from the
  // start, so that the start can wait for its answer. The registration
  // itself waits for the name watch, which reports the watcher once, now or
  // whenever it comes.
  GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", watcher_name), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned) {
    gboolean present = FALSE;
    g_variant_get(owned, "(b)", &present);
    g_variant_unref(owned);
    if (present) item->registration_ = item->told_ = Registration::asked;
  }

  item->name_owner_id_ = g_bus_own_name_on_connection(
      connection, item->conventional_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const char*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->on_name_answer(true);
      },
      [](GDBusConnection*, const char*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->on_name_answer(false);
      },
      item.get(), nullptr);
  item->watcher_watch_id_ = g_bus_watch_name_on_connection(
      connection, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->on_watcher(owner);
      },
      [](GDBusConnection*, const char*, gpointer data) { static_cast<StatusNotifierItem*>(data)->on_watcher(nullptr); },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string id, std::string menu_path,
                                       StatusNotifierItemEvents events)
    : connection_(connection),
      id_(std::move(id)),
      menu_path_(std::move(menu_path)),
      events_(std::move(events)),
      // The name the protocol's convention gives an item: its process and
      // its number within the process.
      conventional_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1") {}

StatusNotifierItem::~StatusNotifierItem() {
  cancel(registration_call_);
  cancel(host_call_);
  if (register_again_id_) g_source_remove(register_again_id_);
  if (watcher_signals_id_) g_dbus_connection_signal_unsubscribe(connection_, watcher_signals_id_);
  if (watcher_watch_id_) g_bus_unwatch_name(watcher_watch_id_);
  if (name_owner_id_) g_bus_unown_name(name_owner_id_);
  if (object_id_) g_dbus_connection_unregister_object(connection_, object_id_);
  if (icon_pixmap_) g_variant_unref(icon_pixmap_);
  g_object_unref(connection_);
}

StatusNotifierItem::Registration StatusNotifierItem::registration() const {
  if (registration_ == Registration::none || host_ == Host::absent) return Registration::none;
  if (registration_ == Registration::taken && host_ == Host::present) return Registration::taken;
  return Registration::asked;
}

void StatusNotifierItem::on_method_call(const char* method, GVariant* parameters) {
  const std::string_view name = method;
  if (name == "Scroll") return;
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  if (name == "Activate") {
    events_.activate(x, y);
  } else if (name == "SecondaryActivate") {
    events_.secondary_activate(x, y);
  } else if (name == "ContextMenu") {
    events_.context_menu(x, y);
  }
}

GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(id_.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return g_variant_ref(icon_pixmap_);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
  if (property == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), "", "");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(menu_path_.c_str());
  // No title, no theme icons, nothing to draw attention with.
  return g_variant_new_string("");
}

// The item registers under the conventional name when it gets it. Another
// process may hold that name: a copy of the app in another PID namespace (a
// container, a sandboxed app format), whose process number is the same, or
// any other program. The item then registers under its connection's unique
// name, which the protocol allows and watchers accept. Only the first answer
// counts: a name once had is lost only with the connection.
void StatusNotifierItem::on_name_answer(bool acquired) {
  if (!bus_name_.empty()) return;
  if (acquired) {
    bus_name_ = conventional_name_;
  } else if (const char* unique_name = g_dbus_connection_get_unique_name(connection_)) {
    bus_name_ = unique_name;
  }
  try_to_register();
}

// Each watcher is asked whether it has a host, and its signals are heard
// from its owner alone.
void StatusNotifierItem::on_watcher(const char* owner) {
  watcher_present_ = owner != nullptr;
  if (watcher_signals_id_) {
    g_dbus_connection_signal_unsubscribe(connection_, watcher_signals_id_);
    watcher_signals_id_ = 0;
  }
  cancel(host_call_);
  host_ = Host::unknown;
  if (!owner) {
    set_registration(Registration::none);
    return;
  }
  watcher_signals_id_ = g_dbus_connection_signal_subscribe(
      connection_, owner, watcher_name, nullptr, watcher_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
         gpointer data) { static_cast<StatusNotifierItem*>(data)->on_watcher_signal(signal, parameters); },
      this, nullptr);
  read_host();
  try_to_register();
}

void StatusNotifierItem::on_watcher_signal(const char* signal, GVariant* parameters) {
  const std::string_view name = signal;
  if (name == "StatusNotifierHostRegistered") {
    host_ = Host::present;
    // A watcher that did not take the item may, now that a panel shows items.
    if (registration_ == Registration::none) register_again();
    follow();
  } else if (name == "StatusNotifierHostUnregistered") {
    // Other hosts may still be there: the watcher tells.
    read_host();
  } else if (name == "StatusNotifierItemUnregistered" && registration_ == Registration::taken &&
             names_item(parameters, bus_name_)) {
    set_registration(Registration::none);
    register_again();
  }
}

// A watcher without the property counts as having a host: for such a
// watcher, taking the item is enough. One that does not answer within the
// time the start waits counts as having none, so that the window is shown
// rather than lost behind an icon that no panel may show.
void StatusNotifierItem::read_host() {
  cancel(host_call_);
  host_call_ = g_cancellable_new();
  g_dbus_connection_call(
      connection_, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, answer_wait_ms, host_call_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!answer) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
          g_error_free(error);
          if (!cancelled) static_cast<StatusNotifierItem*>(data)->on_host_answer(!timed_out);
          return;
        }
        GVariant* value = nullptr;
        g_variant_get(answer, "(v)", &value);
        const bool host = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(answer);
        static_cast<StatusNotifierItem*>(data)->on_host_answer(host);
      },
      this);
}

void StatusNotifierItem::on_host_answer(bool host) {
  host_ = host ? Host::present : Host::absent;
  follow();
}

// At most once a second: a watcher that drops the item each time it takes
// it would otherwise have the item ask without end.
void StatusNotifierItem::register_again() {
  if (register_again_id_) return;
  const std::int64_t wait_us = asked_at_ + register_again_us - g_get_monotonic_time();
  if (wait_us <= 0) {
    try_to_register();
    return;
  }
  register_again_id_ = g_timeout_add(
      static_cast<guint>(wait_us / 1000 + 1),
      [](gpointer data) -> gboolean {
        auto& item = *static_cast<StatusNotifierItem*>(data);
        item.register_again_id_ = 0;
        item.try_to_register();
        return G_SOURCE_REMOVE;
      },
      this);
}

void StatusNotifierItem::try_to_register() {
  if (bus_name_.empty() || !watcher_present_) return;
  if (register_again_id_) {
    g_source_remove(register_again_id_);
    register_again_id_ = 0;
  }
  asked_at_ = g_get_monotonic_time();
  cancel(registration_call_);
  registration_call_ = g_cancellable_new();
  set_registration(Registration::asked);
  // The answer counts whenever it comes: a watcher that takes the item late
  // still lists it, and the app must know (the start waits 5 s at most).
  g_dbus_connection_call(
      connection_, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, G_MAXINT, registration_call_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer) {
          g_variant_unref(answer);
          static_cast<StatusNotifierItem*>(data)->on_registration_answer(true, nullptr);
          return;
        }
        // A cancelled call belongs to an item that is gone or asks again.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          static_cast<StatusNotifierItem*>(data)->on_registration_answer(false, error->message);
        }
        g_error_free(error);
      },
      this);
}

void StatusNotifierItem::on_registration_answer(bool taken, const char* error) {
  if (!taken) {
    // Under another name than the conventional one, the line says why.
    const std::string offered =
        bus_name_ == conventional_name_
            ? ""
            : ", offered under the bus name " + bus_name_ + " since another process holds " + conventional_name_;
    std::fprintf(stderr, "tray: the status notifier watcher did not take the tray icon%s: %s\n", offered.c_str(),
                 error);
  }
  set_registration(taken ? Registration::taken : Registration::none);
}

void StatusNotifierItem::set_registration(Registration registration) {
  registration_ = registration;
  follow();
}

void StatusNotifierItem::follow() {
  const Registration now = registration();
  if (now == told_) return;
  told_ = now;
  events_.registration_changed();
}

}  // namespace platform::linux_backend
