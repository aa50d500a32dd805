/*
 * Folds a new list of history records into the kept one, and turns records into display rows. Both
 * functions work only on their arguments and never sort: merge_history puts the fresh records
 * ahead of the known ones, and grouped_history joins only neighbouring mined records, so input
 * order decides the result.
 */
#include "ui/history_view.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

bool same_record(const HistoryRecord& a, const HistoryRecord& b) {
  return a.block == b.block && a.direction == b.direction && a.counterparty == b.counterparty &&
         a.row == b.row;
}

bool is_mined(const HistoryRecord& record) { return record.direction == "mined"; }

}  // namespace

std::vector<HistoryRecord> merge_history(const std::vector<HistoryRecord>& known,
                                         const std::vector<HistoryRecord>& fresh,
                                         std::size_t limit) {
  std::vector<HistoryRecord> merged(
      fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(std::min(fresh.size(), limit)));
  if (fresh.empty()) return merged;
  // A minimum over the whole list, so the cut-off doesn't depend on the order of fresh.
  std::int64_t oldest = fresh.front().block;
  for (const HistoryRecord& record : fresh) oldest = std::min(oldest, record.block);
  for (const HistoryRecord& record : known) {
    if (merged.size() >= limit) break;
    // With fresh blocks 9, 8, 7 and known 8, 7, 6: 8 is dropped, 7 is added only if fresh lacks
    // that very record, 6 is kept.
    if (record.block > oldest) continue;
    const bool seen = record.block == oldest &&
                      std::any_of(fresh.begin(), fresh.end(),
                                  [&](const auto& other) { return same_record(record, other); });
    if (!seen) merged.push_back(record);
  }
  return merged;
}

std::vector<HistoryRow> grouped_history(const std::vector<HistoryRecord>& records) {
  std::vector<HistoryRow> lines;
  for (std::size_t i = 0; i < records.size();) {
    if (!is_mined(records[i])) {
      lines.push_back(records[i].row);
      ++i;
      continue;
    }
    std::size_t end = i;
    HistoryRow line = records[i].row;
    line.amount = 0;
    std::int64_t low = records[i].block, high = records[i].block;
    for (; end < records.size() && is_mined(records[end]); ++end) {
      line.amount += records[end].row.amount;
      line.timestamp = std::max(line.timestamp, records[end].row.timestamp);
      low = std::min(low, records[end].block);
      high = std::max(high, records[end].block);
    }
    // A run of one keeps its own label and detail; blocks 12, 11, 10 give "Mined 3 blocks" and
    // "#10 to #12".
    if (end - i > 1) {
      line.label = "Mined " + std::to_string(end - i) + " blocks";
      line.detail = "#" + std::to_string(low) + " to #" + std::to_string(high);
    }
    lines.push_back(std::move(line));
    i = end;
  }
  return lines;
}
