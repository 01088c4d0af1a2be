// A panel's status notifier watcher for tests, on the session bus of its
// environment: it owns org.kde.StatusNotifierWatcher, lists the items that
// register, and acts as a panel on the last one. It writes one JSON line on
// standard output for each item that registers ({"registered": NAME}) and
// writes {"ready": true} once it owns the watcher's name, and
// reads one command per line on standard input, answering each with one
// JSON line ({"ok": true, ...} or {"ok": false, "error": TEXT}):
//   properties            the item's properties the panel shows
//   icon                  its IconPixmap: {"width", "height", "argb": hex}
//   activate X Y          Activate, SecondaryActivate or ContextMenu at X, Y
//   secondary X Y
//   context X Y
//   flood N X Y           N ContextMenu calls at X, Y sent at once, as a
//                         misbehaving peer might: answers once every reply
//                         is in, with {"answered": COUNT, "failed": COUNT}
//   layout                the labels of the item's menu: {"items": [...]}
//   click INDEX           the menu's "clicked" event for the INDEX-th item
//   own NAME              takes the bus name NAME on the watcher's connection
//   answer                (silent) takes the items of the registrations held
//   refuse                (silent) refuses them with an error
//   register-host         a host registers: IsStatusNotifierHostRegistered
//                         turns true and StatusNotifierHostRegistered is sent
//   unregister-host       the host goes: the property turns false and
//                         StatusNotifierHostUnregistered is sent
//   drop                  forgets the last item, sending
//                         StatusNotifierItemUnregistered with its bus name
//   drop path             the same, with its bus name and object path
//   ignore-host-reads     from now on, leaves each read of
//                         IsStatusNotifierHostRegistered unanswered
// Its arguments:
//   --silent              a watcher that does not answer: it holds each
//                         RegisterStatusNotifierItem call unanswered, writing
//                         {"asked": NAME} for it, until "answer" or "refuse"
//   --no-host             no host at start (IsStatusNotifierHostRegistered
//                         false); items register all the same
//   --no-host-property    a watcher without IsStatusNotifierHostRegistered
//   --drop-each           drops each item right after taking it, as "drop
//                         path" does

#include <gio/gio.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// With "%s" for the property IsStatusNotifierHostRegistered, or nothing.
static const char *watcher_xml =
    "<node>"
    "  <interface name='org.kde.StatusNotifierWatcher'>"
    "    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "    <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "    %s"
    "    <property name='ProtocolVersion' type='i' access='read'/>"
    "    <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierHostRegistered'/>"
    "    <signal name='StatusNotifierHostUnregistered'/>"
    "  </interface>"
    "</node>";
static const char *host_property_xml = "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>";

static GDBusConnection *bus;
static char *item_name;  // bus name of the last item that registered
static char *item_path;

static void answer_error(const char *text) {
  char *quoted = g_strescape(text, NULL);
  printf("{\"ok\": false, \"error\": \"%s\"}\n", quoted);
  g_free(quoted);
  fflush(stdout);
}

static void answer_ok(const char *fields) {
  printf("{\"ok\": true%s%s}\n", *fields ? ", " : "", fields);
  fflush(stdout);
}

static gboolean silent;
static GPtrArray *held;  // registrations a silent watcher has not answered
static gboolean host_registered = TRUE;
static gboolean drop_each;
static gint ignore_host_reads;  // read on the bus's own thread

// Drops the reads of IsStatusNotifierHostRegistered once they are to be
// ignored: the caller gets no answer, as from a watcher that hangs.
static GDBusMessage *filter_host_reads(GDBusConnection *connection, GDBusMessage *message, gboolean incoming,
                                       gpointer data) {
  (void)connection, (void)data;
  if (!incoming || !g_atomic_int_get(&ignore_host_reads) ||
      g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Properties") != 0 ||
      g_strcmp0(g_dbus_message_get_member(message), "Get") != 0) {
    return message;
  }
  GVariant *body = g_dbus_message_get_body(message);
  const char *property = NULL;
  if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) g_variant_get(body, "(&s&s)", NULL, &property);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") != 0) return message;
  g_object_unref(message);
  return NULL;
}

static void emit(const char *signal, GVariant *arguments) {
  g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", signal, arguments,
                                NULL);
}

// Forgets the last item, naming it by its bus name, or by its bus name and
// object path, as watchers differ there.
static void drop_item(gboolean with_path) {
  char *service = with_path ? g_strconcat(item_name, item_path, NULL) : g_strdup(item_name);
  emit("StatusNotifierItemUnregistered", g_variant_new("(s)", service));
  g_free(service);
  g_clear_pointer(&item_name, g_free);
  g_clear_pointer(&item_path, g_free);
}

// The item's bus name and object path from a registration: an item names
// its bus name (a well-known or a unique one), or only its object path on
// the sender's.
static void take_item(GDBusMethodInvocation *invocation) {
  const char *service = NULL;
  g_variant_get(g_dbus_method_invocation_get_parameters(invocation), "(&s)", &service);
  g_free(item_name);
  g_free(item_path);
  if (service[0] == '/') {
    item_name = g_strdup(g_dbus_method_invocation_get_sender(invocation));
    item_path = g_strdup(service);
  } else {
    item_name = g_strdup(service);
    item_path = g_strdup("/StatusNotifierItem");
  }
  emit("StatusNotifierItemRegistered", g_variant_new("(s)", item_name));
  printf("{\"registered\": \"%s\"}\n", item_name);
  fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, NULL);
  if (drop_each) drop_item(TRUE);
}

static void on_watcher_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                            const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                            gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") != 0) {
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (silent) {
    const char *service = NULL;
    g_variant_get(parameters, "(&s)", &service);
    printf("{\"asked\": \"%s\"}\n", service);
    fflush(stdout);
    g_ptr_array_add(held, invocation);
  } else {
    take_item(invocation);
  }
}

static GVariant *on_watcher_property(GDBusConnection *connection, const char *sender, const char *path,
                                     const char *interface, const char *name, GError **error, gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)error, (void)data;
  if (strcmp(name, "RegisteredStatusNotifierItems") == 0) {
    const char *items[] = {item_name, NULL};
    return g_variant_new_strv(item_name ? items : NULL, item_name ? 1 : 0);
  }
  if (strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(host_registered);
  return g_variant_new_int32(0);
}

// Calls METHOD of INTERFACE on the item at PATH (the item's own path when
// null); answers the reply, or null after answering the error.
static GVariant *call_item(const char *path, const char *interface, const char *method, GVariant *arguments) {
  if (!item_name) {
    if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
    answer_error("no item has registered");
    return NULL;
  }
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_sync(bus, item_name, path ? path : item_path, interface, method, arguments,
                                                NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (!reply) {
    answer_error(error->message);
    g_error_free(error);
  }
  return reply;
}

static GVariant *item_property(const char *name) {
  GVariant *reply = call_item(NULL, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!reply) return NULL;
  GVariant *value = NULL;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

static void answer_properties(void) {
  GVariant *values[6];
  const char *names[] = {"Status", "Title", "ItemIsMenu", "Menu", "Id", "ToolTip"};
  for (int i = 0; i < 6; i++) {
    values[i] = item_property(names[i]);
    if (!values[i]) {
      for (int j = 0; j < i; j++) g_variant_unref(values[j]);
      return;
    }
  }
  // The tooltip's title and description, one after the other.
  const char *tooltip_title = NULL, *tooltip_text = NULL;
  g_variant_get_child(values[5], 2, "&s", &tooltip_title);
  g_variant_get_child(values[5], 3, "&s", &tooltip_text);
  char *fields = g_strdup_printf(
      "\"status\": \"%s\", \"title\": \"%s\", \"itemIsMenu\": %s, \"menu\": \"%s\", \"id\": \"%s\", "
      "\"tooltip\": \"%s%s\"",
      g_variant_get_string(values[0], NULL), g_variant_get_string(values[1], NULL),
      g_variant_get_boolean(values[2]) ? "true" : "false", g_variant_get_string(values[3], NULL),
      g_variant_get_string(values[4], NULL), tooltip_title, tooltip_text);
  answer_ok(fields);
  g_free(fields);
  for (int i = 0; i < 6; i++) g_variant_unref(values[i]);
}

static void answer_icon(void) {
  GVariant *pixmaps = item_property("IconPixmap");
  if (!pixmaps) return;
  if (g_variant_n_children(pixmaps) != 1) {
    char *text = g_strdup_printf("%zu images", g_variant_n_children(pixmaps));
    answer_error(text);
    g_free(text);
    g_variant_unref(pixmaps);
    return;
  }
  gint32 width = 0, height = 0;
  GVariant *bytes = NULL;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const guint8 *data = g_variant_get_fixed_array(bytes, &size, 1);
  GString *fields = g_string_new(NULL);
  g_string_append_printf(fields, "\"width\": %d, \"height\": %d, \"argb\": \"", width, height);
  for (gsize i = 0; i < size; i++) g_string_append_printf(fields, "%02x", data[i]);
  g_string_append_c(fields, '"');
  answer_ok(fields->str);
  g_string_free(fields, TRUE);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
}

static const char *menu_path(void) {
  static char path[256];
  GVariant *menu = item_property("Menu");
  if (!menu) return NULL;
  g_strlcpy(path, g_variant_get_string(menu, NULL), sizeof path);
  g_variant_unref(menu);
  return path;
}

// The menu's top-level items: their ids and the JSON list of their labels.
static GVariant *menu_children(const char *path) {
  GVariant *reply = call_item(path, "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(NULL, 0)));
  if (!reply) return NULL;
  GVariant *layout = g_variant_get_child_value(reply, 1);  // (ia{sv}av)
  GVariant *children = g_variant_get_child_value(layout, 2);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return children;
}

static void answer_layout(void) {
  const char *path = menu_path();
  GVariant *children = path ? menu_children(path) : NULL;
  if (!children) return;
  GString *fields = g_string_new("\"items\": [");
  for (gsize i = 0; i < g_variant_n_children(children); i++) {
    GVariant *boxed = g_variant_get_child_value(children, i);
    GVariant *child = g_variant_get_variant(boxed);
    GVariant *properties = g_variant_get_child_value(child, 1);
    const char *label = "";
    g_variant_lookup(properties, "label", "&s", &label);
    char *quoted = g_strescape(label, NULL);
    g_string_append_printf(fields, "%s\"%s\"", i ? ", " : "", quoted);
    g_free(quoted);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_string_append_c(fields, ']');
  answer_ok(fields->str);
  g_string_free(fields, TRUE);
  g_variant_unref(children);
}

static void click(gsize index) {
  const char *path = menu_path();
  GVariant *children = path ? menu_children(path) : NULL;
  if (!children) return;
  if (index >= g_variant_n_children(children)) {
    answer_error("no such menu item");
    g_variant_unref(children);
    return;
  }
  GVariant *boxed = g_variant_get_child_value(children, index);
  GVariant *child = g_variant_get_variant(boxed);
  gint32 id = 0;
  g_variant_get_child(child, 0, "i", &id);
  g_variant_unref(child);
  g_variant_unref(boxed);
  g_variant_unref(children);
  GVariant *reply = call_item(path, "com.canonical.dbusmenu", "Event",
                              g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0));
  if (!reply) return;
  g_variant_unref(reply);
  answer_ok("");
}

struct flood {
  unsigned waiting;
  unsigned answered;
  unsigned failed;
};

static void on_flood_reply(GObject *source, GAsyncResult *result, gpointer data) {
  struct flood *flood = data;
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    flood->answered++;
    g_variant_unref(reply);
  } else {
    flood->failed++;
    g_error_free(error);
  }
  if (--flood->waiting > 0) return;
  char *fields = g_strdup_printf("\"answered\": %u, \"failed\": %u", flood->answered, flood->failed);
  answer_ok(fields);
  g_free(fields);
  g_free(flood);
}

static void send_flood(unsigned count, int x, int y) {
  if (!item_name) {
    answer_error("no item has registered");
    return;
  }
  if (count == 0) {
    answer_error("a flood needs at least one call");
    return;
  }
  struct flood *flood = g_new0(struct flood, 1);
  flood->waiting = count;
  for (unsigned i = 0; i < count; i++) {
    g_dbus_connection_call(bus, item_name, item_path, "org.kde.StatusNotifierItem", "ContextMenu",
                           g_variant_new("(ii)", x, y), NULL, G_DBUS_CALL_FLAGS_NONE, -1, NULL, on_flood_reply, flood);
  }
}

static void own(const char *name) {
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 4 /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, NULL, &error);
  if (!reply) {
    answer_error(error->message);
    g_error_free(error);
    return;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result == 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */) {
    answer_ok("");
  } else {
    answer_error("the name has another owner");
  }
}

static void answer_held(gboolean take) {
  for (guint i = 0; i < held->len; i++) {
    GDBusMethodInvocation *invocation = g_ptr_array_index(held, i);
    if (take) {
      take_item(invocation);
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the test watcher refuses the item");
    }
  }
  g_ptr_array_set_size(held, 0);
  answer_ok("");
}

static void set_host(gboolean registered) {
  host_registered = registered;
  emit(registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", NULL);
  answer_ok("");
}

static void drop(gboolean with_path) {
  if (!item_name) {
    answer_error("no item has registered");
    return;
  }
  drop_item(with_path);
  answer_ok("");
}

static void run_command(char *line) {
  g_strstrip(line);
  int x = 0, y = 0;
  unsigned index = 0;
  unsigned count = 0;
  char method[32] = "";
  if (strcmp(line, "properties") == 0) {
    answer_properties();
  } else if (strcmp(line, "icon") == 0) {
    answer_icon();
  } else if (strcmp(line, "layout") == 0) {
    answer_layout();
  } else if (sscanf(line, "click %u", &index) == 1) {
    click(index);
  } else if (sscanf(line, "flood %u %d %d", &count, &x, &y) == 3) {
    send_flood(count, x, y);
  } else if (strncmp(line, "own ", 4) == 0) {
    own(line + 4);
  } else if (strcmp(line, "answer") == 0 || strcmp(line, "refuse") == 0) {
    answer_held(line[0] == 'a');
  } else if (strcmp(line, "register-host") == 0 || strcmp(line, "unregister-host") == 0) {
    set_host(line[0] == 'r');
  } else if (strcmp(line, "drop") == 0 || strcmp(line, "drop path") == 0) {
    drop(line[4] != '\0');
  } else if (strcmp(line, "ignore-host-reads") == 0) {
    g_atomic_int_set(&ignore_host_reads, 1);
    answer_ok("");
  } else if (sscanf(line, "%31s %d %d", method, &x, &y) == 3 &&
             (strcmp(method, "activate") == 0 || strcmp(method, "secondary") == 0 ||
              strcmp(method, "context") == 0)) {
    const char *name = method[0] == 'a' ? "Activate" : method[0] == 's' ? "SecondaryActivate" : "ContextMenu";
    GVariant *reply = call_item(NULL, "org.kde.StatusNotifierItem", name, g_variant_new("(ii)", x, y));
    if (!reply) return;
    g_variant_unref(reply);
    answer_ok("");
  } else {
    answer_error("unknown command");
  }
}

static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer loop) {
  char *line = NULL;
  if (condition & G_IO_IN && g_io_channel_read_line(channel, &line, NULL, NULL, NULL) == G_IO_STATUS_NORMAL) {
    run_command(line);
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

static void on_name_acquired(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("{\"ready\": true}\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection *connection, const char *name, gpointer data) {
  (void)connection, (void)data;
  fprintf(stderr, "status_notifier_watcher: could not own %s\n", name);
  _exit(1);
}

int main(int argc, char **argv) {
  gboolean host_property = TRUE;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--silent") == 0) {
      silent = TRUE;
    } else if (strcmp(argv[i], "--no-host") == 0) {
      host_registered = FALSE;
    } else if (strcmp(argv[i], "--no-host-property") == 0) {
      host_property = FALSE;
    } else if (strcmp(argv[i], "--drop-each") == 0) {
      drop_each = TRUE;
    } else {
      fprintf(stderr, "status_notifier_watcher: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  held = g_ptr_array_new();
  GError *error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "status_notifier_watcher: %s\n", error->message);
    return 1;
  }
  g_dbus_connection_add_filter(bus, filter_host_reads, NULL, NULL);
  char *xml = g_strdup_printf(watcher_xml, host_property ? host_property_xml : "");
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(xml, NULL);
  g_free(xml);
  static const GDBusInterfaceVTable vtable = {on_watcher_call, on_watcher_property, NULL, {0}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, NULL, NULL, NULL);
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                               on_name_lost, NULL, NULL);
  GIOChannel *input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, loop);
  g_main_loop_run(loop);
  return 0;
}
