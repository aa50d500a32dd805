/*
 * Turns polled history and the miner's block count into desktop notices, which it returns and does
 * not send. Two marks carry over between calls: the newest block seen, which separates new records
 * from old ones, and the last run total, which turns a running count into newly found blocks.
 * Those blocks add up in blocks_found until block_notice_due hands them out.
 */
#include "ui/notification_planner.h"

#include <algorithm>
#include <cmath>

#include "net/printable_text.h"
#include "wallet/amount.h"

namespace {

constexpr const char* kTitle = "Lumora KORDAN";

// "1.5 KRDN": the amount as exactly as it was signed, and the node's name of the coin.
std::string amount_text(double amount, std::string_view token) {
  // The sign is dropped because the words "Received" and "Sent" already give the direction.
  return exact_amount_text(std::fabs(amount)) + " " + printable_text(std::string(token));
}

}  // namespace

std::vector<Notice> NotificationPlanner::history_polled(const std::vector<HistoryRecord>& records,
                                                        std::string_view token) {
  std::vector<Notice> notices;
  // Kept apart from newest_block during the loop, so every record is measured against the previous
  // poll. With the mark at 7, two records of block 8 both count as new, in whatever order they
  // come.
  std::int64_t newest = newest_block;
  for (const HistoryRecord& record : records) {
    newest = std::max(newest, record.block);
    if (!seeded || record.block <= newest_block) continue;
    // The row's detail is the short form the history list shows: "from KRD0123456789a...".
    if (record.direction == "received") {
      notices.push_back(
          {kTitle, "Received " + amount_text(record.row.amount, token) + " " + record.row.detail});
    } else if (record.direction == "sent") {
      notices.push_back({kTitle, "Sent " + amount_text(record.row.amount, token) + " " +
                                     record.row.detail + ", confirmed in block #" +
                                     std::to_string(record.block)});
    }
  }
  seeded = true;
  newest_block = newest;
  return notices;
}

Notice NotificationPlanner::transfer_refused(std::string_view reason) const {
  return {kTitle, "Transfer refused: " + printable_text(std::string(reason))};
}

void NotificationPlanner::blocks_found(std::uint64_t run_total) {
  // From 3 to 5 adds 2; from 5 to 2 is a new run and adds its 2, where subtracting would wrap the
  // unsigned count.
  pending_blocks += run_total >= last_run_total ? run_total - last_run_total : run_total;
  last_run_total = run_total;
}

std::optional<Notice> NotificationPlanner::block_notice_due(double now) {
  if (pending_blocks == 0) return std::nullopt;
  // Returning early leaves pending_blocks alone, so the waiting blocks go into the next notice.
  if (last_block_notice && now - *last_block_notice < kBlockNoticeSeconds) return std::nullopt;
  Notice notice{kTitle, pending_blocks == 1
                            ? std::string("Found a block")
                            : "Found " + std::to_string(pending_blocks) + " blocks"};
  pending_blocks = 0;
  last_block_notice = now;
  return notice;
}
