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
  if (!seconds || localtime_r(&*seconds, &local) == nullptr) return "--/-- --:--";
  char text[48];  // always 11 characters; room for any int keeps the compiler's check quiet
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_hour, local.tm_min);
  return text;
}

std::string history_amount_text(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.4f", amount);
  return text;
}

std::string private_key_hex_of(const Wallet& wallet) {
  if (!wallet.key) return {};
  unsigned char raw[32];
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_private_key(wallet.key.get(), raw, &length) != 1 || length != sizeof raw)
    return {};
  std::string hex = to_hex(raw, sizeof raw);
  OPENSSL_cleanse(raw, sizeof raw);
  return hex;
}

double effort_fraction(double effort) { return std::clamp(effort, 0.0, 1.0); }

std::string effort_overlay_text(double effort) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * effort_fraction(effort));
  return text;
}
