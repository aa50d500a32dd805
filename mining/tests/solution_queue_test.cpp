// The books and the order of the solution queue, without threads or a node: every solution in
// exactly one place at every step, nothing of a replaced job sent, block-closing ones first.
#include "mining/solution_queue.h"

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

FoundSolution solution(std::uint64_t job, std::uint64_t nonce, bool closes_block = false) {
  FoundSolution s;
  s.job_serial = job;
  s.job_index = static_cast<std::int64_t>(job);
  s.nonce = nonce;
  s.closes_block = closes_block;
  return s;
}

// found = accepted + rejected + stale + dropped + failed + queued + in flight
void expect_books_add_up(const SolutionQueue& queue) {
  SolutionCounts c = queue.counts();
  EXPECT_EQ(c.found,
            c.accepted + c.rejected + c.stale + c.dropped + c.failed + c.queued + c.in_flight);
}

struct Queue : ::testing::Test {
  SolutionQueue queue;
  std::atomic<int> workers{1};

  std::uint64_t take_nonce() {
    auto taken = queue.take(workers, 5);
    return taken ? taken->solution.nonce : ~0ull;
  }
};

TEST_F(Queue, ASolutionOfAReplacedJobIsNeverSentAndCountsStale) {
  queue.job_changed(1);
  queue.hand_over(solution(1, 10));
  queue.hand_over(solution(1, 11));
  auto first = queue.take(workers, 5);  // in flight when the job changes: it goes on
  ASSERT_TRUE(first);
  queue.job_changed(2);
  EXPECT_EQ(queue.counts().stale, 1u);  // nonce 11 waited
  EXPECT_EQ(queue.counts().queued, 0u);
  queue.hand_over(solution(1, 12));  // a worker that has not seen job 2 yet
  queue.hand_over(solution(2, 20));
  EXPECT_EQ(queue.counts().stale, 2u);
  EXPECT_EQ(take_nonce(), 20u);
  expect_books_add_up(queue);
  queue.finish(first->solution, SubmissionOutcome::accepted, "n");
  expect_books_add_up(queue);
  EXPECT_EQ(queue.counts().accepted, 1u);
  EXPECT_EQ(queue.counts().in_flight, 1u);
}

TEST_F(Queue, ABlockClosingSolutionGoesFirstAndOneOfItsJobIsInFlightAtATime) {
  queue.job_changed(3);
  queue.hand_over(solution(3, 1));
  queue.hand_over(solution(3, 2));
  queue.hand_over(solution(3, 100, true));
  queue.hand_over(solution(3, 101, true));
  auto closing = queue.take(workers, 5);
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->solution.nonce, 100u);
  // The other block-closing one waits for its answer; the shares go meanwhile.
  EXPECT_EQ(take_nonce(), 1u);
  EXPECT_EQ(take_nonce(), 2u);
  EXPECT_EQ(queue.counts().queued, 1u);

  // Rejected: the next one of the job may still close the block.
  queue.finish(closing->solution, SubmissionOutcome::rejected, "n");
  auto second = queue.take(workers, 5);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->solution.nonce, 101u);
  expect_books_add_up(queue);

  // The block is found: whatever of the job still waits, or comes, is stale.
  queue.hand_over(solution(3, 102, true));
  queue.hand_over(solution(3, 3));
  queue.finish(second->solution, SubmissionOutcome::block_found, "n");
  queue.hand_over(solution(3, 103, true));
  SolutionCounts c = queue.counts();
  EXPECT_EQ(c.blocks, 1u);
  EXPECT_EQ(c.accepted, 1u);
  EXPECT_EQ(c.rejected, 1u);
  EXPECT_EQ(c.stale, 3u);
  EXPECT_EQ(c.queued, 0u);
  expect_books_add_up(queue);
}

TEST_F(Queue, AFullQueueGivesUpItsOldestShareAndCountsItDropped) {
  queue.job_changed(1);
  queue.hand_over(solution(1, 0, true));
  for (std::uint64_t n = 1; n <= SolutionQueue::kMaxWaiting + 2; ++n)
    queue.hand_over(solution(1, n));
  SolutionCounts c = queue.counts();
  EXPECT_EQ(c.queued, SolutionQueue::kMaxWaiting);
  EXPECT_EQ(c.dropped, 3u);
  expect_books_add_up(queue);
  // The block-closing one stayed; the oldest shares went.
  EXPECT_EQ(take_nonce(), 0u);
  EXPECT_EQ(take_nonce(), 4u);
}

TEST_F(Queue, AtStopWhatWaitsIsSentWhileThereIsTimeThenDropped) {
  queue.job_changed(1);
  for (std::uint64_t n = 1; n <= 3; ++n) queue.hand_over(solution(1, n));
  queue.begin_stop(Clock::now() + std::chrono::milliseconds(3500));
  // Requests started now end by the deadline: 3 whole seconds, not the 5 of a running miner.
  auto taken = queue.take(workers, 5);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->timeout_seconds, 3);
  queue.finish(taken->solution, SubmissionOutcome::failed, "n", "n: timed out");

  queue.begin_stop(Clock::now());  // a second stop keeps the first deadline
  auto again = queue.take(workers, 5);
  ASSERT_TRUE(again);
  EXPECT_GE(again->timeout_seconds, 2);

  // Too late for another whole second: the rest is dropped and the senders end.
  SolutionQueue late;
  late.job_changed(1);
  late.hand_over(solution(1, 1));
  late.hand_over(solution(1, 2));
  late.begin_stop(Clock::now() + std::chrono::milliseconds(500));
  EXPECT_FALSE(late.take(workers, 5));
  late.hand_over(solution(1, 3));  // found in the last pass, after the deadline
  SolutionCounts c = late.counts();
  EXPECT_EQ(c.dropped, 3u);
  EXPECT_EQ(c.queued, 0u);
  expect_books_add_up(late);

  // Nothing waits and no worker is left: the senders end at once.
  SolutionQueue empty;
  std::atomic<int> none{0};
  empty.begin_stop(Clock::now() + std::chrono::seconds(5));
  auto before = Clock::now();
  EXPECT_FALSE(empty.take(none, 5));
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
}

TEST_F(Queue, FailuresInARowCountPerNode) {
  queue.job_changed(1);
  for (std::uint64_t n = 1; n <= 6; ++n) queue.hand_over(solution(1, n));
  auto fail = [&](const char* node) {
    auto taken = queue.take(workers, 5);
    ASSERT_TRUE(taken);
    queue.finish(taken->solution, SubmissionOutcome::failed, node, std::string(node) + ": down");
  };
  fail("a");
  fail("a");
  EXPECT_EQ(queue.consecutive_failures("a"), 2);
  // The miner moved to b; a's late failure does not count against b.
  fail("b");
  EXPECT_EQ(queue.consecutive_failures("b"), 1);
  EXPECT_EQ(queue.consecutive_failures("a"), 0);
  EXPECT_EQ(queue.last_failure(), "b: down");
  auto answered = queue.take(workers, 5);
  ASSERT_TRUE(answered);
  queue.finish(answered->solution, SubmissionOutcome::rejected, "b");
  EXPECT_EQ(queue.consecutive_failures("b"), 0);
  EXPECT_EQ(queue.counts().failed, 3u);
  expect_books_add_up(queue);
}

}  // namespace
