/*
 * Passes notifications from the caller's thread to one worker thread through a bounded queue.
 * show() appends under the mutex and wakes the worker, which takes the oldest entry, makes its
 * text valid UTF-8 and sends it with the mutex released. The destructor raises a flag, wakes the
 * worker and joins it.
 */
#include <chrono>

#include "platform/notification_queue.h"

namespace platform {

namespace {

// Length of the UTF-8 sequence at `at`, or 0 when it is not a valid one.
std::size_t sequence_length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  // 0xf5 and above fail the four-byte test and fall through to 3, so they are reset here.
  if (lead >= 0xf5) length = 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(at + k) & 0xc0) != 0x80) return 0;
  const unsigned char second = byte(at + 1);
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
    return 0;
  return length;
}

}  // namespace

std::string valid_utf8(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = sequence_length(text, at);
    if (length == 0) {
      out += '?';
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

DesktopNotifier::DesktopNotifier(std::string application_name) : queue(std::make_unique<Queue>()) {
  Queue* q = queue.get();
  q->thread = std::thread([q, name = std::move(application_name)] {
    Sender sender(name);
    std::unique_lock lock(q->mutex);
    for (;;) {
      if (q->stopping) return;
      if (q->waiting.empty()) {
        lock.unlock();
        sender.idle();
        lock.lock();
        // No predicate is needed, since the loop checks both conditions again. A wake-up that
        // comes while idle() runs unlocked is missed and costs at most this wait.
        q->changed.wait_for(lock, std::chrono::milliseconds(100));
        continue;
      }
      auto [title, body] = std::move(q->waiting.front());
      q->waiting.pop_front();
      lock.unlock();
      sender.send(valid_utf8(title), valid_utf8(body));
      lock.lock();
    }
  });
}

DesktopNotifier::~DesktopNotifier() {
  {
    std::lock_guard lock(queue->mutex);
    queue->stopping = true;
  }
  queue->changed.notify_all();
  queue->thread.join();
}

void DesktopNotifier::show(std::string title, std::string body) {
  {
    std::lock_guard lock(queue->mutex);
    // When full, the new notification is dropped and the older ones stay.
    if (queue->waiting.size() >= kNotificationQueueLimit) return;
    queue->waiting.emplace_back(std::move(title), std::move(body));
  }
  queue->changed.notify_all();
}

}  // namespace platform
