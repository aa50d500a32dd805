#pragma once
// Desktop notifications: a title and a line of text shown briefly by the desktop, outside the
// program's window.
//
// Contract, on every platform:
// - show() returns at once: the notification is sent from a thread of the notifier's own, in the
//   order shown. When the desktop cannot show it (no notification service, no session), it is
//   dropped without a word: a notification is a courtesy, never the only place a thing is said.
// - Texts are UTF-8; invalid sequences are replaced, never passed on.
// - The destructor drops what has not been sent yet and waits for a send under way (a few
//   seconds at most).
//
// Linux (notification_dbus.cpp): the freedesktop notification service
// (org.freedesktop.Notifications.Notify) on the session bus named by DBUS_SESSION_BUS_ADDRESS,
// else $XDG_RUNTIME_DIR/bus. No bus is started when there is none. The text is escaped as markup
// when the service reads markup.
//
// Windows (notification_win32.cpp): a balloon from an icon in the notification area, which the
// notifier adds while it lives.
#include <memory>
#include <string>

namespace platform {

struct DesktopNotifier {
  explicit DesktopNotifier(std::string application_name);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void show(std::string title, std::string body);

  struct Sender;  // the platform's side, on the notifier's thread
  struct Queue;
  std::unique_ptr<Queue> queue;
};

}  // namespace platform
