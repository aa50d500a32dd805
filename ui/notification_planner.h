#pragma once
// What the dashboard tells the desktop about, decided apart from how it is shown: a transfer to
// this wallet confirmed, one of its own transfers confirmed or refused, blocks found (at most one
// notice a minute, the blocks of the minute summed). Main thread only; the caller sends what it
// returns (ui/desktop_notices.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wallet/account_history.h"

struct Notice {
  std::string title;
  std::string body;

  bool operator==(const Notice&) const = default;
};

inline constexpr double kBlockNoticeSeconds = 60.0;

struct NotificationPlanner {
  // One history poll's records (the node's recent blocks of this address). The first poll only
  // marks what is already there: a wallet opened on an old history says nothing about it. After
  // it, every record in a block newer than the newest seen so far is new: a "received" record
  // gives "Received <amount> <token> from <sender>...", a "sent" one "Sent <amount> <token> to
  // <recipient>..., confirmed in block #<n>". Mined blocks are left to blocks_found.
  std::vector<Notice> history_polled(const std::vector<HistoryRecord>& records,
                                     std::string_view token);

  // A transfer of ours the node refused, with its reason.
  Notice transfer_refused(std::string_view reason) const;

  // The miner's count of blocks found in its run. A count lower than the last is a new run
  // counting from 0.
  void blocks_found(std::uint64_t run_total);

  // The blocks notice when one is due at `now` (seconds on a steady clock): the first block at
  // once, later ones once kBlockNoticeSeconds have passed since the last notice, all blocks found
  // meanwhile in one ("Found 3 blocks").
  std::optional<Notice> block_notice_due(double now);

 private:
  bool seeded = false;
  std::int64_t newest_block = -1;  // the newest block of the history seen so far
  std::uint64_t last_run_total = 0;
  std::uint64_t pending_blocks = 0;
  std::optional<double> last_block_notice;
};
