#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The miner's notices on standard output, captured for as long as this lives. take() hands over
// what was printed and ends the capture. A test that ends before it (a failed ASSERT) gets
// standard output back when this goes out of scope, with what was captured printed, so its
// failure and every later test's output are still seen.
class CapturedStdout {
 public:
  CapturedStdout() { testing::internal::CaptureStdout(); }
  ~CapturedStdout() {
    if (!taken_) std::fputs(take().c_str(), stdout);
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  std::string take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};
