#pragma once
// Small scoped changes to the process that tests make and undo.
#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace test_tls {

// Trusts exactly `pem` (instead of the compiled-in roots) for the object's lifetime.
struct ScopedTestRoots {
  explicit ScopedTestRoots(std::string pem);
  ~ScopedTestRoots();
  ScopedTestRoots(const ScopedTestRoots&) = delete;
  ScopedTestRoots& operator=(const ScopedTestRoots&) = delete;
};

// Sets (or, given nothing, unsets) an environment variable and restores the old value.
struct ScopedEnvironmentVariable {
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  std::string name;
  std::optional<std::string> previous;
};

// A file in a fresh temporary folder, removed with the folder at the end of its lifetime.
struct TemporaryFile {
  TemporaryFile(const std::string& file_name, const std::string& contents);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  std::string folder;
  std::string path;
};

// A FIFO at `path` for the object's lifetime. A reader that opened it the blocking way would wait
// for a writer forever; for a few seconds this object plays that writer whenever a reader is
// waiting (and then closes, giving the reader an empty file), so that code which still blocks
// fails its test instead of hanging it.
struct FifoInTheWay {
  explicit FifoInTheWay(std::string path);
  ~FifoInTheWay();
  FifoInTheWay(const FifoInTheWay&) = delete;
  FifoInTheWay& operator=(const FifoInTheWay&) = delete;

  std::string path;
  std::atomic<bool> done{false};
  std::thread writer;
};

}  // namespace test_tls
