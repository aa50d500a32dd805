#pragma once
// The message a test expects from an action that should fail.
#include <exception>
#include <functional>
#include <string>

namespace test_tls {

// The what() of the exception `action` throws, or "(no error)" when it throws none.
inline std::string error_text(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace test_tls
