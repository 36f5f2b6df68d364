#include "desktop_notification.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "text_codec.h"

namespace morvane {
namespace {

// The session bus's address, without ever starting a bus: libdbus would
// launch one for an X11 session that has none.
std::optional<std::string> session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::string path = std::string(runtime) + "/bus";
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  char* escaped = dbus_address_escape_value(path.c_str());
  if (escaped == nullptr) return std::nullopt;
  std::string result = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return result;
}

// libdbus takes only valid UTF-8 without zero bytes.
std::string bus_text(std::string_view text) {
  std::string valid =
      convert_utf16_to_utf8_with_replacement(convert_utf8_to_utf16_with_replacement(text)).text;
  std::erase(valid, '\0');
  return valid;
}

struct ErrorScope {
  DBusError error;
  ErrorScope() { dbus_error_init(&error); }
  ~ErrorScope() { dbus_error_free(&error); }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
  Failure failure(std::string_view what) const {
    return morvane::failure(std::string(what) +
                            (dbus_error_is_set(&error) ? std::string(": ") + error.message : ""));
  }
};

struct CloseConnection {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
struct UnrefMessage {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};

bool append_string(DBusMessageIter& iter, const std::string& text) {
  const char* value = text.c_str();
  return dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value) != 0;
}

// One a{sv} entry whose value has the basic type `type`.
template <typename T>
bool append_hint(DBusMessageIter& hints, const char* key, int type, const char* signature,
                 T value) {
  DBusMessageIter entry;
  DBusMessageIter variant;
  return dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) != 0 &&
         dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) != 0 &&
         dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) != 0 &&
         dbus_message_iter_append_basic(&variant, type, &value) != 0 &&
         dbus_message_iter_close_container(&entry, &variant) != 0 &&
         dbus_message_iter_close_container(&hints, &entry) != 0;
}

// Notify(s app_name, u replaces_id, s app_icon, s summary, s body,
//        as actions, a{sv} hints, i expire_timeout)
bool append_notify_arguments(DBusMessage* call, const DesktopNotification& notification,
                             bool markup) {
  DBusMessageIter args;
  dbus_message_iter_init_append(call, &args);
  const dbus_uint32_t replaces = 0;
  const dbus_int32_t expire = -1;  // the service's default
  DBusMessageIter actions;
  DBusMessageIter hints;
  const std::string entry = bus_text(notification.desktop_entry);
  const unsigned char urgency = 1;  // normal
  return append_string(args, bus_text(notification.application)) &&
         dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) != 0 &&
         append_string(args, bus_text(notification.icon)) &&
         append_string(args, bus_text(notification.summary)) &&
         append_string(args, bus_text(markup ? escape_notification_markup(notification.body)
                                             : notification.body)) &&
         dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) != 0 &&
         dbus_message_iter_close_container(&args, &actions) != 0 &&
         dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) != 0 &&
         (entry.empty() ||
          append_hint(hints, "desktop-entry", DBUS_TYPE_STRING, "s", entry.c_str())) &&
         append_hint(hints, "urgency", DBUS_TYPE_BYTE, "y", urgency) &&
         dbus_message_iter_close_container(&args, &hints) != 0 &&
         dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire) != 0;
}

// Whether an `as` reply lists `name`.
bool has_capability(DBusMessage* reply, std::string_view name) {
  DBusMessageIter args;
  DBusMessageIter list;
  if (dbus_message_iter_init(reply, &args) == 0 ||
      dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
      dbus_message_iter_get_element_type(&args) != DBUS_TYPE_STRING) {
    return false;
  }
  dbus_message_iter_recurse(&args, &list);
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
    const char* value = nullptr;
    dbus_message_iter_get_basic(&list, &value);
    if (value != nullptr && name == value) return true;
  }
  return false;
}

}  // namespace

std::string escape_notification_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

MaybeFailure notify_desktop(const DesktopNotification& notification,
                            std::chrono::milliseconds timeout) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return failure("no session bus");
  ErrorScope scope;
  std::unique_ptr<DBusConnection, CloseConnection> connection(
      dbus_connection_open_private(address->c_str(), &scope.error));
  if (!connection) return scope.failure("cannot reach the session bus");
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  if (dbus_bus_register(connection.get(), &scope.error) == 0) {
    return scope.failure("cannot join the session bus");
  }
  // The capabilities first: they say whether the body is read as markup,
  // and an error here means there is no service to notify.
  const auto call = [&](const char* method) {
    return std::unique_ptr<DBusMessage, UnrefMessage>(dbus_message_new_method_call(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", method));
  };
  const auto send = [&](DBusMessage* message) {
    return std::unique_ptr<DBusMessage, UnrefMessage>(dbus_connection_send_with_reply_and_block(
        connection.get(), message, static_cast<int>(timeout.count()), &scope.error));
  };
  const auto ask = call("GetCapabilities");
  if (!ask) return failure("out of memory");
  const auto capabilities = send(ask.get());
  if (!capabilities) return scope.failure("no notification service");
  const bool markup = has_capability(capabilities.get(), "body-markup");

  const auto notify = call("Notify");
  if (!notify || !append_notify_arguments(notify.get(), notification, markup)) {
    return failure("out of memory");
  }
  if (!send(notify.get())) return scope.failure("no notification service");
  return std::nullopt;
}

}  // namespace morvane
