// Tells the user something through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), for programs started
// from a shortcut, whose standard error nobody reads. Where the session has
// no bus or no notification service, nothing is shown and nothing waits
// long.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "failure.h"

namespace morvane {

struct DesktopNotification {
  std::string application;  // the sending program, as the service lists it
  std::string summary;      // one line
  std::string body;         // plain text; escaped where the service reads markup
  std::string icon = "morvane";
  std::string desktop_entry = "morvane";  // the desktop file the program belongs to
};

// Shows `notification`; the reason when it could not be handed to a
// service. Waits at most `timeout` for each of the service's two answers
// (its capabilities, then the notification's id).
MaybeFailure notify_desktop(const DesktopNotification& notification,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// `text` with &, < and > written as entities, for a service that reads the
// body as markup (it lists "body-markup" among its capabilities).
std::string escape_notification_markup(std::string_view text);

}  // namespace morvane
