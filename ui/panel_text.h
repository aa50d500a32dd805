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

// The effort bar: the attempts spent on the current hit over the attempts a solution takes on
// average. The text says what the bar measures, "effort %.0f%% of expected attempts", and goes
// past 100% when luck is poor (a negative or NaN effort counts as 0); the bar's fraction is
// clamped to [0, 1].
std::string effort_overlay_text(double effort);
double effort_fraction(double effort);

// The heading of the mining panel's hit section: the hit is the current one only while mining,
// and a stopped run's only when there was one.
std::string candidate_hit_heading(bool running, bool has_work);

// The line over the waterfall that says what it shows; empty while it shows the current hit of
// a running miner. `block_index` is the block of the last job, when there was one.
std::string waterfall_status_text(bool running, bool has_work, long long block_index);
