// Runs the real kordan-devnet program for tests of any subsystem: started as a child process on
// 127.0.0.1 with a free port and a state folder of its own, stopped with SIGTERM at the end.
//
//   auto devnet = devnet_testing::start_devnet({"--difficulty", "50"});
//   trust_roots::replace_for_testing(read(devnet.ca_path));   // or KORDAN_EXTRA_CA_FILE=ca_path
//   http_get_json(devnet.url + "/work");
#pragma once
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace devnet_testing {

struct ProcessOutput;  // what the program writes, collected as it comes

struct DevnetProcess {
  pid_t pid = -1;
  std::string url;                // "https://127.0.0.1:PORT", no trailing slash
  std::string ca_path;            // absolute path of the devnet's CA certificate (PEM)
  std::string state_dir;          // its state folder
  std::vector<std::string> args;  // the options it was started with (without --listen and --state)
  bool owns_state_dir = false;    // a temporary folder, removed with this object
  std::shared_ptr<ProcessOutput> output;

  DevnetProcess() = default;
  DevnetProcess(DevnetProcess&& other) noexcept;
  DevnetProcess& operator=(DevnetProcess&& other) noexcept;
  ~DevnetProcess() { release(); }
  // Stops the program if it still runs and removes a temporary state folder.
  void release();
};

// Starts kordan-devnet with `args` on 127.0.0.1:0 and returns once it serves (its "url:" and "ca:"
// lines were read). With an empty `state_dir` it gets a fresh temporary folder. The program is the
// one this build made; the environment variable KORDAN_DEVNET_PROGRAM names another.
// Throws std::runtime_error with the program's own messages when it does not come up.
DevnetProcess start_devnet(std::vector<std::string> args = {}, std::string state_dir = "");

// SIGTERM, then waits (SIGKILL after 15 s). Returns the exit status, 0 when it saved and stopped
// cleanly; -1 when it had to be killed or ended by a signal.
int stop_devnet(DevnetProcess& devnet);

// Stops it and starts it again with the same options and state folder (on a new port).
void restart_devnet(DevnetProcess& devnet);

// Everything the program wrote to standard output and standard error so far.
std::string devnet_stdout(const DevnetProcess& devnet);
std::string devnet_stderr(const DevnetProcess& devnet);

// The control routes. Throws std::runtime_error when the devnet does not answer 200.
void set_fault(const DevnetProcess& devnet, const std::string& name, bool on,
               const std::string& path = "");
nlohmann::json make_block(const DevnetProcess& devnet);  // the new block's record

// The whole text of a file (for the CA certificate).
std::string read_text_file(const std::string& path);

}  // namespace devnet_testing
