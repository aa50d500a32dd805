// Desktop notifications through the freedesktop notification service on the session bus.
#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/notification_queue.h"

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Applies to each blocking call on its own, so a send that also has to connect can wait through it
// more than once.
constexpr int kCallTimeoutMs = 5000;

// The session bus's address, without ever starting one: the variable a session sets, else the
// per-user socket of systemd sessions.
std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return "";
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  // Without a socket there the address is empty, and connect() gives up before it calls libdbus.
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
  return "unix:path=" + socket;
}

// One pass over the input, so the "&" of an entity just written is not escaped again: "a<b & c"
// becomes "a&lt;b &amp; c".
std::string markup_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Ties a DBusError to a scope: libdbus wants it initialised before a call, and a message it was
// given is freed on every return path.
struct Error {
  DBusError error;
  Error() { dbus_error_init(&error); }
  ~Error() { dbus_error_free(&error); }
  bool set() const { return dbus_error_is_set(&error); }
};

}  // namespace

// A non-null `bus` after connect() means opened and registered, not that the other end is still
// there; send() finds that out when a call fails.
struct DesktopNotifier::Sender::State {
  std::string application;
  DBusConnection* bus = nullptr;
  bool markup = false;  // the service reads the body as markup

  // The connection is private, so it has to be closed before its last reference is dropped. Does
  // nothing when there is none, so it can be called at any time.
  void disconnect() {
    if (bus == nullptr) return;
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
  }

  bool connect() {
    if (bus != nullptr) return true;
    const std::string address = session_bus_address();
    if (address.empty()) return false;
    Error error;
    bus = dbus_connection_open_private(address.c_str(), &error.error);
    if (bus == nullptr) return false;
    // With this on, libdbus may end the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    // The bus takes no other message from a connection before it has registered.
    if (!dbus_bus_register(bus, &error.error)) {
      // Sets `bus` back to null; otherwise the next connect() would take the unregistered
      // connection for a working one.
      disconnect();
      return false;
    }
    // Asked once per connection, after registering because it is itself a call over the bus.
    markup = service_reads_markup();
    return true;
  }

  // Any failure counts as no markup, and the body then goes out unescaped.
  bool service_reads_markup() {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "GetCapabilities");
    if (call == nullptr) return false;
    Error error;
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error.error);
    dbus_message_unref(call);
    if (reply == nullptr) return false;
    bool markup_read = false;
    DBusMessageIter args, items;
    if (dbus_message_iter_init(reply, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
      dbus_message_iter_recurse(&args, &items);
      while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) {
        const char* capability = nullptr;
        dbus_message_iter_get_basic(&items, &capability);
        // The string belongs to the reply, so it is compared before the reply is released.
        if (std::string(capability) == "body-markup") markup_read = true;
        dbus_message_iter_next(&items);
      }
    }
    dbus_message_unref(reply);
    return markup_read;
  }

  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
  bool notify(const std::string& title, const std::string& body) {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kService, "Notify");
    if (call == nullptr) return false;
    // Only the body is escaped; the title is sent as it stands.
    const std::string text = markup ? markup_escaped(body) : body;
    const char* app_name = application.c_str();
    const char* icon = "";
    const char* summary = title.c_str();
    const char* body_text = text.c_str();
    // Zero replaces nothing, so each call asks for a new notification.
    const std::uint32_t replaces = 0;
    const std::int32_t expire = -1;  // the service's default
    DBusMessageIter args, actions, hints;
    dbus_message_iter_init_append(call, &args);
    // The order has to give the signature susssasa{sv}i, so the empty actions and hints are still
    // opened and closed. The chain stops at the first append that fails for lack of memory, and
    // the call is then not sent.
    bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app_name) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body_text) &&
                 dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                 dbus_message_iter_close_container(&args, &actions) &&
                 dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                 dbus_message_iter_close_container(&args, &hints) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
    DBusMessage* reply = nullptr;
    if (built) {
      Error error;
      // Waiting for the reply is how a failure is noticed: an error answer and a timeout both give
      // null.
      reply = dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error.error);
    }
    dbus_message_unref(call);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
  }
};

DesktopNotifier::Sender::Sender(const std::string& application_name)
    : state(std::make_unique<State>()) {
  state->application = application_name;
}

// `bus` is a raw pointer, so State would not release it by itself.
DesktopNotifier::Sender::~Sender() { state->disconnect(); }

void DesktopNotifier::Sender::send(const std::string& title, const std::string& body) {
  if (!state->connect()) return;
  // A bus that went away since (a new session, a restarted service) is connected once more.
  if (state->notify(title, body)) return;
  // Still connected means the service refused or did not answer in time; the notification is
  // dropped and the connection kept for the next one.
  if (dbus_connection_get_is_connected(state->bus)) return;
  state->disconnect();
  if (state->connect()) state->notify(title, body);
}

// There are no window messages to pump here; the bus is used only within the calls send() makes.
void DesktopNotifier::Sender::idle() {}

}  // namespace platform
