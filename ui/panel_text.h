#pragma once
// Texts of the mining panel that are worked out before they are drawn.
#include <string>

#include "wallet/wallet.h"

// "dd/mm HH:MM" of a history row's time (Unix seconds, fraction dropped) in local time;
// "--/-- --:--" for a time no calendar has (history_unix_time, wallet/account_history.h).
std::string history_time_text(double timestamp);

// "%+.4f" of a history amount, and whether it shows as a credit (0 or more).
std::string history_amount_text(double amount);

// The wallet's raw 32-byte Ed25519 private key as 64 lower-case hex digits; empty when the key
// will not give exactly 32 bytes.
std::string private_key_hex_of(const Wallet& wallet);

// "%.0f%%" of 100 × the effort clamped to [0, 1], and that fraction.
std::string effort_overlay_text(double effort);
double effort_fraction(double effort);
