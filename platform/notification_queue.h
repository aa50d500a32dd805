#pragma once
// The notifier's queue and thread, shared by the platforms: show() appends, the thread hands
// each notification to the platform's Sender in order.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/notification.h"

namespace platform {

// Bounded: a desktop that does not answer costs memory for a few notifications at most.
inline constexpr std::size_t kNotificationQueueLimit = 16;

// Each platform file defines it: made and used on the notifier's thread only.
struct DesktopNotifier::Sender {
  explicit Sender(const std::string& application_name);
  ~Sender();
  void send(const std::string& title, const std::string& body);
  // Called about every 100 ms while nothing is sent (Windows pumps its window's messages).
  void idle();
  struct State;
  std::unique_ptr<State> state;
};

struct DesktopNotifier::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<std::string, std::string>> waiting;  // guarded by mutex
  bool stopping = false;                                    // guarded by mutex
  std::thread thread;
};

// A copy of `text` that is valid UTF-8: each byte of an invalid sequence becomes "?".
std::string valid_utf8(const std::string& text);

}  // namespace platform
