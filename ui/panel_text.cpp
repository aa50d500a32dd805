/*
 * Formats values for the mining panel and the key display. The functions keep no state and depend
 * on each other in no order; most of their care goes into values that have no sensible text, such
 * as a NaN effort, a time outside the calendar or a missing key.
 */
#include "ui/panel_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "wallet/account_history.h"
#include "wallet/keys.h"

std::string history_time_text(double timestamp) {
  // A node's NaN or 1e300 has no time_t (the cast would be undefined) and no calendar date.
  const std::optional<std::time_t> seconds = history_unix_time(timestamp);
  std::tm local{};
  // The empty optional is tested first, since the second operand dereferences it.
  if (!seconds || localtime_r(&*seconds, &local) == nullptr) return "--/-- --:--";
  char text[48];  // always 11 characters; room for any int keeps the compiler's check quiet
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_hour, local.tm_min);
  return text;
}

std::string history_amount_text(double amount) {
  char text[64];
  // A huge amount such as 1e300 needs more than 64 characters; snprintf then cuts the text and
  // still terminates it.
  std::snprintf(text, sizeof text, "%+.4f", amount);
  return text;
}

std::string private_key_hex_of(const Wallet& wallet) {
  if (!wallet.key) return {};
  unsigned char raw[32];
  // Goes in as the room in `raw` and comes back as the key's length, hence the second test.
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_private_key(wallet.key.get(), raw, &length) != 1 || length != sizeof raw)
    return {};
  std::string hex = to_hex(raw, sizeof raw);
  // Wipes the stack copy only; the returned string still holds the key, and wiping it is up to the
  // caller.
  OPENSSL_cleanse(raw, sizeof raw);
  return hex;
}

// NaN fails the comparison and gives 0. An effort of 2.5 fills the bar at 1.0 while the text reads
// 250%.
double effort_fraction(double effort) { return effort > 0 ? std::min(effort, 1.0) : 0.0; }

std::string effort_overlay_text(double effort) {
  // 1e6 % is beyond any real run and keeps the text short.
  const double shown = effort > 0 ? std::min(effort, 1e4) : 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "effort %.0f%% of expected attempts", 100.0 * shown);
  return text;
}

std::string candidate_hit_heading(bool running, bool has_work) {
  if (running) return "Current candidate hit:";
  return has_work ? "Last run's candidate hit (stopped):" : "Candidate hit:";
}

std::string waterfall_status_text(bool running, bool has_work, long long block_index) {
  if (!has_work)
    return running ? "Waiting for the first job from the node..."
                   : "Waiting for work: Start Mining shows the candidate hit here.";
  if (running) return {};
  return "Mining stopped: the last run's hit (block #" + std::to_string(block_index) + ")";
}
