/*
 * Passes solutions from the workers to the sending threads and counts what becomes of them.
 * hand_over files a solution in waiting, take moves it to in flight, and finish books the outcome;
 * each successful take needs one finish, or in_flight and the hold on a closing job stay behind.
 * Job changes and found blocks turn waiting entries stale, while a stop deadline shortens requests
 * and ends take. The public methods lock the mutex themselves; the private helpers expect it to be
 * held.
 */
#include "mining/solution_queue.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;

// Call it with nothing in flight: a finish arriving afterwards would decrement an unsigned
// in_flight of 0 and wrap it.
void SolutionQueue::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  waiting.clear();
  books = SolutionCounts{};
  current_job = 0;
  closed_job = 0;
  closing_in_flight.clear();
  stop_deadline.reset();
  failing_node.clear();
  failures_in_a_row = 0;
  failure_reason.clear();
}

long SolutionQueue::request_seconds(long limit) const {
  if (!stop_deadline) return limit;
  double left = std::chrono::duration<double>(*stop_deadline - Clock::now()).count();
  // The cast cuts fractions, so a request cannot outlast the deadline: with a limit of 10, 2.7 s
  // left gives 2, and 0.4 s or a passed deadline gives 0, which callers read as no time left.
  return left < static_cast<double>(limit) ? static_cast<long>(std::max(left, 0.0)) : limit;
}

bool SolutionQueue::is_stale(const FoundSolution& solution) const {
  // The closed job itself is stale, hence <= there but < for the current one. As closed_job starts
  // at 0, serial 0 is stale from the outset; usable serials begin at 1.
  return solution.job_serial < current_job || solution.job_serial <= closed_job;
}

bool SolutionQueue::can_send(const FoundSolution& solution) const {
  return !solution.closes_block || closing_in_flight.count(solution.job_serial) == 0;
}

template <typename Condition>
void SolutionQueue::make_stale(Condition condition) {
  auto kept = std::remove_if(waiting.begin(), waiting.end(), condition);
  // Counted before the erase, which invalidates kept; the same number leaves queued and enters
  // stale, keeping the sum intact.
  std::uint64_t removed = static_cast<std::uint64_t>(waiting.end() - kept);
  waiting.erase(kept, waiting.end());
  books.stale += removed;
  books.queued -= removed;
}

void SolutionQueue::drop_waiting() {
  books.dropped += waiting.size();
  books.queued -= waiting.size();
  waiting.clear();
}

void SolutionQueue::hand_over(const FoundSolution& solution) {
  std::lock_guard<std::mutex> lock(mutex);
  books.found += 1;
  if (is_stale(solution)) {
    books.stale += 1;
    return;
  }
  // With a limit of 1 the result is 1 or 0, so this asks whether a whole second remains.
  if (stop_deadline && request_seconds(1) < 1) {  // no time left to send it
    books.dropped += 1;
    return;
  }
  if (waiting.size() >= kMaxWaiting) {
    // The oldest that does not close a block makes room; failing that, the oldest of all.
    auto victim = std::find_if(waiting.begin(), waiting.end(),
                               [](const FoundSolution& s) { return !s.closes_block; });
    // Closing solutions sit in front and the rest in arrival order, so the first other one is the
    // oldest of its kind: with 2 closing among 64, the third entry goes.
    if (victim == waiting.end()) victim = waiting.begin();
    waiting.erase(victim);
    books.dropped += 1;
    books.queued -= 1;
  }
  if (solution.closes_block) {
    // Behind the block-closing ones already waiting, ahead of every other.
    auto first_other = std::find_if(waiting.begin(), waiting.end(),
                                    [](const FoundSolution& s) { return !s.closes_block; });
    waiting.insert(first_other, solution);
  } else {
    waiting.push_back(solution);
  }
  books.queued += 1;
  changed.notify_one();
}

std::optional<SolutionQueue::Taken> SolutionQueue::take(const std::atomic<int>& workers_running,
                                                        long limit) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // Worked out again after every wake-up, because a stop may have begun or time may have passed
    // during the wait.
    const long seconds = request_seconds(limit);
    if (stop_deadline) {
      if (seconds < 1) {
        drop_waiting();
        changed.notify_all();
        return std::nullopt;
      }
      // Entries held back by can_send keep the thread here even with no workers left; the finish
      // that releases them wakes it.
      if (waiting.empty() && workers_running.load() == 0) return std::nullopt;
    }
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      // Skips rather than stops, so a held closing solution does not block those of other jobs
      // behind it.
      if (!can_send(*it)) continue;
      Taken taken{*it, seconds};
      waiting.erase(it);
      books.queued -= 1;
      books.in_flight += 1;
      if (taken.solution.closes_block) closing_in_flight.insert(taken.solution.job_serial);
      return taken;
    }
    if (stop_deadline) {
      // The timed wait ensures that the thread wakes at the deadline and drops what is left, even
      // if nobody notifies it.
      changed.wait_until(lock, *stop_deadline);
    } else {
      changed.wait(lock);
    }
  }
}

void SolutionQueue::finish(const FoundSolution& solution, SubmissionOutcome outcome,
                           const std::string& node, const std::string& failure) {
  std::lock_guard<std::mutex> lock(mutex);
  books.in_flight -= 1;
  if (solution.closes_block) {
    // Erasing through the iterator removes one entry; erasing by value would remove every equal
    // one from the multiset.
    auto held = closing_in_flight.find(solution.job_serial);
    if (held != closing_in_flight.end()) closing_in_flight.erase(held);
  }
  switch (outcome) {
    case SubmissionOutcome::block_found:
      books.blocks += 1;
      books.accepted += 1;
      // The tip moved on: nothing else of this job (or an older one) can be credited.
      closed_job = std::max(closed_job, solution.job_serial);
      make_stale([&](const FoundSolution& s) { return s.job_serial <= closed_job; });
      break;
    case SubmissionOutcome::accepted:
      books.accepted += 1;
      break;
    case SubmissionOutcome::rejected:
      books.rejected += 1;
      break;
    case SubmissionOutcome::refused_stale:
      books.stale += 1;
      break;
    case SubmissionOutcome::failed:
      books.failed += 1;
      break;
  }
  // The streak belongs to one node: two failures of A, then one of B, leave 1 for B, and a late
  // answer from A does not clear it. A rejection ends the streak too, since the node did answer.
  if (outcome == SubmissionOutcome::failed) {
    if (node != failing_node) failures_in_a_row = 0;
    failing_node = node;
    failures_in_a_row += 1;
    failure_reason = failure;
  } else if (node == failing_node) {
    failures_in_a_row = 0;
  }
  changed.notify_all();
}

void SolutionQueue::job_changed(std::uint64_t serial) {
  std::lock_guard<std::mutex> lock(mutex);
  // The maximum keeps a late call with an older serial from making replaced jobs current again.
  current_job = std::max(current_job, serial);
  make_stale([&](const FoundSolution& s) { return s.job_serial < current_job; });
}

void SolutionQueue::begin_stop(Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!stop_deadline) stop_deadline = deadline;
  changed.notify_all();
}

void SolutionQueue::wake() {
  // With the lock taken, a thread in take has either yet to check workers_running or is already
  // waiting, so a count lowered before this call is not missed.
  std::lock_guard<std::mutex> lock(mutex);
  changed.notify_all();
}

bool SolutionQueue::closed(std::uint64_t serial) const {
  std::lock_guard<std::mutex> lock(mutex);
  return serial <= closed_job;
}

SolutionCounts SolutionQueue::counts() const {
  std::lock_guard<std::mutex> lock(mutex);
  return books;
}

int SolutionQueue::consecutive_failures(const std::string& node) const {
  std::lock_guard<std::mutex> lock(mutex);
  return node == failing_node ? failures_in_a_row : 0;
}

void SolutionQueue::forget_failures() {
  std::lock_guard<std::mutex> lock(mutex);
  // The node and reason stay, so last_failure still has its text.
  failures_in_a_row = 0;
}

std::string SolutionQueue::last_failure() const {
  std::lock_guard<std::mutex> lock(mutex);
  return failure_reason;
}
