// The session's idle time against a real X server (Xvfb, started here) moved by xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/idle_time.h"

namespace {

// An Xvfb of our own, its display number chosen by the server (-displayfd).
class OwnXServer {
 public:
  // Starts the server as a child process and blocks until it has written its display number to the
  // pipe or the pipe has closed.
  OwnXServer() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_ends[0]);
      const std::string fd = std::to_string(pipe_ends[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x200x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      // Reached only when Xvfb could not be started. Leaving without exit() keeps the copied test
      // program from running its exit handlers, and closes the pipe, so the parent reads end of
      // file and display() becomes ":".
      _exit(127);
    }
    // The parent's own write end must go first; while it is open, read() would never report end of
    // file if the child died.
    close(pipe_ends[1]);
    char text[32] = {};
    std::size_t got = 0;
    while (got < sizeof text - 1) {
      const ssize_t n = read(pipe_ends[0], text + got, sizeof text - 1 - got);
      // The test of n comes first, so the index is formed only when at least one byte arrived. A
      // number split over several reads is gathered until its line end.
      if (n <= 0 || text[got + n - 1] == '\n') {
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    close(pipe_ends[0]);
    // "99\n" gives got = 3 and the display ":99".
    display_ = ":" + std::string(text, got > 0 && text[got - 1] == '\n' ? got - 1 : got);
  }
  ~OwnXServer() { stop(); }
  void stop() {
    // Makes a second call harmless, as when a test stops the server before the destructor does,
    // and keeps kill() from getting -1, which would signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits for the server to be gone, so whatever follows stop() meets a dead display, and no
    // zombie is left.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A failed assertion returns from this helper only; the calling test carries on.
void run_xdotool(const std::string& display, const std::string& arguments) {
  const std::string command = "DISPLAY=" + display + " xdotool " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(IdleTime, GrowsWhileUntouchedAndRestartsOnInput) {
  OwnXServer server;
  ASSERT_NE(server.display(), ":");
  setenv("DISPLAY", server.display().c_str(), 1);
  platform::IdleTime idle;
  EXPECT_EQ(idle.session_name(), "X display " + server.display());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::optional<std::uint64_t> before = idle.idle_milliseconds();
  ASSERT_TRUE(before);
  EXPECT_GE(*before, 1000u);
  run_xdotool(server.display(), "mousemove 100 100");
  const std::optional<std::uint64_t> after = idle.idle_milliseconds();
  ASSERT_TRUE(after);
  EXPECT_LT(*after, 1000u);
  EXPECT_LT(*after, *before);
  // Lets the idle time grow past the limit again, so that the low value below is owed to the key
  // and not to the earlier mouse move.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run_xdotool(server.display(), "key shift");
  EXPECT_LT(*idle.idle_milliseconds(), 1000u);
}

TEST(IdleTime, ALostSessionIsReportedNotFatal) {
  OwnXServer server;
  setenv("DISPLAY", server.display().c_str(), 1);
  platform::IdleTime idle;
  ASSERT_TRUE(idle.idle_milliseconds());
  server.stop();
  // Xlib's default would end this test program here.
  EXPECT_EQ(idle.idle_milliseconds(), std::nullopt);
  // Asked twice, because a lost session must stay reported on later calls too.
  EXPECT_EQ(idle.idle_milliseconds(), std::nullopt);
}

TEST(IdleTime, NoDisplayIsAnErrorThatSaysSo) {
  // The null pointer stands for an unset variable; its cast gives the list one element type.
  for (const char* value : {static_cast<const char*>(nullptr), "", ":97531"}) {
    if (value == nullptr)
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", value, 1);
    try {
      platform::IdleTime idle;
      ADD_FAILURE() << "no error for DISPLAY=" << (value ? value : "(unset)");
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("display"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
