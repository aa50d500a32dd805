#pragma once
// The history list of the mining panel: what the dashboard keeps of the polled history, and the
// lines it shows. A miner's history is mostly mined blocks; shown one a line they push a send or
// a receipt out of view within seconds, so runs of them are shown as one line.
#include <cstddef>
#include <vector>

#include "wallet/account_history.h"

// How many records the dashboard keeps: the node's largest answer.
inline constexpr std::size_t kKeptHistoryRecords = 1000;

// The history known after a poll. `fresh` is the node's newest records, newest block first; the
// node is right about every block it names, so `known` adds only records of blocks older than
// the oldest block in `fresh` (and, of that oldest block, the records `fresh` cut off). Newest
// first, at most `limit` records. An empty `fresh` means the address has no history there.
std::vector<HistoryRecord> merge_history(const std::vector<HistoryRecord>& known,
                                         const std::vector<HistoryRecord>& fresh,
                                         std::size_t limit = kKeptHistoryRecords);

// The shown lines, in order: every received or sent row as it stands, and each run of mined
// blocks with nothing else between them as one line: "Mined block #<index>" for a single
// block, else "Mined <n> blocks" with the detail "#<first> to #<last>", the sum of the rewards
// and the newest block's time.
std::vector<HistoryRow> grouped_history(const std::vector<HistoryRecord>& records);
