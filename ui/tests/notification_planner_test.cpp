// What the dashboard notifies about: history polls diffed for new confirmed transfers, refused
// transfers, and blocks found summed to one notice a minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/notification_planner.h"

namespace {

// Time is 0 and the counterparty empty in all three helpers, so no expected notice may depend on
// either.
HistoryRecord received_in(std::int64_t block, double amount, const std::string& from_detail) {
  return {{0, "Received", from_detail, amount}, "received", "", block};
}
// Takes the amount positive and stores it negated: sent_in(9, 0.25, bob) holds -0.25, while its
// notice must read "Sent 0.25 KRDN".
HistoryRecord sent_in(std::int64_t block, double amount, const std::string& to_detail) {
  return {{0, "Sent", to_detail, -amount}, "sent", "", block};
}
// The amount is positive, as in a received transfer, so its sign cannot tell the two apart.
HistoryRecord mined_block(std::int64_t block) {
  return {{0, "Mined block #" + std::to_string(block), "", 10}, "mined", "", block};
}

Notice says(const std::string& body) { return {"Lumora KORDAN", body}; }

TEST(NotificationPlanner, TellsOfNewConfirmedTransfersOnly) {
  const std::string alice = "from KRD0123456789a...";
  const std::string bob = "to KRDbbbbbbbbbbb...";
  struct Case {
    const char* name;
    std::vector<std::vector<HistoryRecord>> polls;  // the node's answers, newest block first
    std::vector<Notice> notices;                    // of every poll after the first
  };
  const std::vector<Case> cases = {
      {"the first poll's history is old news",
       {{received_in(7, 2, alice), sent_in(5, 1, bob)}},
       {}},
      {"an empty first poll, then a transfer received",
       {{}, {received_in(3, 1.5, alice)}},
       {says("Received 1.5 KRDN from KRD0123456789a...")}},
      {"a sent transfer confirmed, with its block",
       {{mined_block(4)}, {sent_in(9, 0.25, bob), mined_block(4)}},
       {says("Sent 0.25 KRDN to KRDbbbbbbbbbbb..., confirmed in block #9")}},
      {"mined blocks are not transfers",
       {{mined_block(4)}, {mined_block(6), mined_block(5), mined_block(4)}},
       {}},
      {"the same answer again says nothing new",
       {{mined_block(1)}, {received_in(2, 3, alice)}, {received_in(2, 3, alice)}},
       {says("Received 3 KRDN from KRD0123456789a...")}},
      {"a transfer sent to oneself: received and sent, in the node's order",
       {{}, {received_in(8, 1, "from KRDself0000000..."), sent_in(8, 1, "to KRDself0000000...")}},
       {says("Received 1 KRDN from KRDself0000000..."),
        says("Sent 1 KRDN to KRDself0000000..., confirmed in block #8")}},
      {"a transfer scrolled out of the short history and back does not count twice",
       {{received_in(2, 1, alice)}, {mined_block(3)}, {mined_block(3), received_in(2, 1, alice)}},
       {}},
      {"two transfers in one block, amounts exact",
       {{mined_block(1)}, {received_in(5, 0.00000001, alice), received_in(5, 1e9, alice)}},
       {says("Received 0.00000001 KRDN from KRD0123456789a..."),
        says("Received 1000000000 KRDN from KRD0123456789a...")}},
  };
  for (const Case& c : cases) {
    // A planner remembers earlier polls, so each case needs a fresh one.
    NotificationPlanner planner;
    std::vector<Notice> notices;
    for (std::size_t k = 0; k < c.polls.size(); ++k) {
      std::vector<Notice> some = planner.history_polled(c.polls[k], "KRDN");
      if (k == 0) {
        EXPECT_TRUE(some.empty()) << c.name;
      }
      // Poll 0 is appended too, so a stray notice from it fails both checks. Joining the polls
      // fixes the order of the notices, but not which later poll gave them.
      notices.insert(notices.end(), some.begin(), some.end());
    }
    EXPECT_EQ(notices, c.notices) << c.name;
  }
}

TEST(NotificationPlanner, RefusedTransfersCarryTheNodesReasonPrintable) {
  NotificationPlanner planner;
  EXPECT_EQ(planner.transfer_refused("nonce already used"),
            says("Transfer refused: nonce already used"));
  // Only the ESC byte must go; without it the rest is ordinary text.
  EXPECT_EQ(planner.transfer_refused("bad\x1b[2Jreason").body.find('\x1b'), std::string::npos);
}

// Time is passed in as plain numbers, so a minute goes by without waiting.
TEST(NotificationPlanner, SumsBlocksToOneNoticeAMinute) {
  struct Step {
    double now;
    std::uint64_t run_total;  // the miner's blocks_found at that moment
    const char* notice;       // nullptr: none due
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The planner gets totals and has to work out the differences. In the third case total 1 is told
  // at 0, totals 2 and 4 are held back, and at 60 the notice says 4 - 1 = 3; 59.9 is still too
  // early, 60 is not. When the total falls from 5 to 0 the count restarts, so a later 2 means two
  // blocks, not 2 - 5.
  const std::vector<Case> cases = {
      {"no block, no notice", {{0, 0, nullptr}, {100, 0, nullptr}}},
      {"the first block at once", {{0, 0, nullptr}, {1, 1, "Found a block"}}},
      {"blocks within the minute wait and are summed",
       {{0, 1, "Found a block"},
        {10, 2, nullptr},
        {30, 4, nullptr},
        {59.9, 4, nullptr},
        {60, 4, "Found 3 blocks"},
        {61, 4, nullptr}}},
      {"after a quiet minute the next block is told at once",
       {{0, 1, "Found a block"}, {200, 2, "Found a block"}}},
      {"a new run counts from 0 again",
       {{0, 5, "Found 5 blocks"}, {70, 0, nullptr}, {80, 2, "Found 2 blocks"}}},
      {"a stopped miner keeps its count: nothing more",
       {{0, 3, "Found 3 blocks"}, {100, 3, nullptr}, {500, 3, nullptr}}},
  };
  for (const Case& c : cases) {
    NotificationPlanner planner;
    for (const Step& step : c.steps) {
      // Total first, then the question: a block reported at a step can be told in that same step,
      // as at 1 in the second case.
      planner.blocks_found(step.run_total);
      const std::optional<Notice> notice = planner.block_notice_due(step.now);
      if (step.notice == nullptr) {
        // notice->body is read only when the check fails, which is when there is a notice.
        EXPECT_FALSE(notice) << c.name << " at " << step.now << ": " << notice->body;
      } else {
        // ASSERT, since reading *notice from an empty optional is undefined; it ends the test, so
        // later cases do not run.
        ASSERT_TRUE(notice) << c.name << " at " << step.now;
        EXPECT_EQ(*notice, says(step.notice)) << c.name << " at " << step.now;
      }
    }
  }
}

}  // namespace
