/*
 * Starts the devnet as a child process, collects its output and drives it over HTTPS. Launching
 * spawns the program with both output streams on pipes, and one thread per pipe appends to a
 * shared, mutex-guarded record. The launch waits on that record until the address and CA lines are
 * complete, and the control calls then use those two values. Stopping reaps the child before
 * joining the threads, since they end only when the pipes close. Moving or destroying the handle
 * goes through the same stop path, so one handle at a time owns the child and its temporary
 * folder.
 */
#include "devnet/testing/devnet_process.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <httplib.h>

extern char** environ;

namespace fs = std::filesystem;

namespace devnet_testing {

struct ProcessOutput {
  std::mutex mutex;
  std::condition_variable changed;
  std::string out, err;
  // Set at the end of standard output only, so that a launch waiting for the ready lines can give
  // up as soon as the program exits.
  bool out_closed = false;
  std::thread out_reader, err_reader;

  // The readers hold a share of this record, so the last owner may be a reader itself:
  // it cannot join itself and is detached instead (it is on its way out anyway).
  ~ProcessOutput() {
    for (std::thread* reader : {&out_reader, &err_reader}) {
      if (!reader->joinable()) continue;
      if (reader->get_id() == std::this_thread::get_id()) {
        reader->detach();
      } else {
        reader->join();
      }
    }
  }
};

namespace {

// Runs on its own thread and owns fd, which it closes at the end. The shared_ptr is taken by value
// so the record outlives the handle if need be.
void read_all(int fd, std::shared_ptr<ProcessOutput> output, bool is_stdout) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Locked only after read returns: a lock held during a blocking read would shut out everyone
    // who wants the text so far.
    std::lock_guard lock(output->mutex);
    if (n <= 0) {
      if (is_stdout) output->out_closed = true;
      output->changed.notify_all();
      break;
    }
    (is_stdout ? output->out : output->err).append(buffer, static_cast<size_t>(n));
    output->changed.notify_all();
  }
  ::close(fd);
}

std::string program_path() {
  // An empty variable counts as unset, and the path compiled in is used.
  const char* override_path = std::getenv("KORDAN_DEVNET_PROGRAM");
  if (override_path != nullptr && *override_path != '\0') return override_path;
  return KORDAN_DEVNET_PROGRAM;
}

std::string line_value(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return "";
}

void launch(DevnetProcess& devnet) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of other children started meanwhile. A stray copy of
  // a write end would keep the readers from seeing the end of the output. The dup2 actions below
  // give the child copies without that flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> words = {program_path(), "--listen", "127.0.0.1:0", "--state",
                                    devnet.state_dir};
  words.insert(words.end(), devnet.args.begin(), devnet.args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until the spawn is done.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  int spawned = posix_spawn(&devnet.pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent then closes its own write ends, or the pipes would stay open after the child has
  // exited and the readers would never finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    devnet.pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(spawned));
  }
  devnet.output = std::make_shared<ProcessOutput>();
  devnet.output->out_reader = std::thread(read_all, out_pipe[0], devnet.output, true);
  devnet.output->err_reader = std::thread(read_all, err_pipe[0], devnet.output, false);

  std::unique_lock lock(devnet.output->mutex);
  bool ready = devnet.output->changed.wait_for(lock, std::chrono::seconds(60), [&] {
    const std::string& out = devnet.output->out;
    auto ca_line = out.find("\nca: ");
    return devnet.output->out_closed ||
           (ca_line != std::string::npos && out.find('\n', ca_line + 1) != std::string::npos);
  });
  std::string out = devnet.output->out, err = devnet.output->err;
  // Must be released before stop_devnet, which joins the readers: they need this mutex for their
  // last step and would deadlock.
  lock.unlock();
  devnet.url = line_value(out, "url: ");
  devnet.ca_path = line_value(out, "ca: ");
  if (!ready || devnet.url.empty() || devnet.ca_path.empty()) {
    // Stopping first joins the readers, so the message below holds everything the program wrote.
    stop_devnet(devnet);
    std::lock_guard relock(devnet.output->mutex);
    throw std::runtime_error("kordan-devnet did not come up:\n" + devnet.output->out +
                             devnet.output->err);
  }
}

httplib::Result control_request(const DevnetProcess& devnet, const std::string& path,
                                const std::string& body) {
  std::string host_port = devnet.url.substr(std::string("https://").size());
  auto colon = host_port.rfind(':');
  httplib::SSLClient client(host_port.substr(0, colon), std::stoi(host_port.substr(colon + 1)));
  client.set_ca_cert_path(devnet.ca_path.c_str());
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto result = client.Post(path.c_str(), body, "application/json");
  // An empty result means that no HTTP answer came, so the message names the transport error
  // instead of a status and body.
  if (!result || result->status != 200) {
    throw std::runtime_error("devnet control " + path + " failed: " +
                             (result ? std::to_string(result->status) + " " + result->body
                                     : httplib::to_string(result.error())));
  }
  return result;
}

}  // namespace

// The default member values (no pid, no owned folder) leave the assignment's release() nothing to
// stop or delete.
DevnetProcess::DevnetProcess(DevnetProcess&& other) noexcept { *this = std::move(other); }

DevnetProcess& DevnetProcess::operator=(DevnetProcess&& other) noexcept {
  if (this != &other) {
    // What this handle held goes first, or its child and temporary folder would be left behind.
    // The exchanges below then disarm other, so its destructor neither stops the child nor deletes
    // the folder.
    release();
    pid = std::exchange(other.pid, -1);
    url = std::move(other.url);
    ca_path = std::move(other.ca_path);
    state_dir = std::move(other.state_dir);
    args = std::move(other.args);
    owns_state_dir = std::exchange(other.owns_state_dir, false);
    output = std::move(other.output);
  }
  return *this;
}

void DevnetProcess::release() {
  // The child must be gone before its folder is removed, as it may still save there while
  // stopping.
  if (pid > 0) stop_devnet(*this);
  output.reset();
  if (owns_state_dir) {
    std::error_code ignored;
    fs::remove_all(state_dir, ignored);
    owns_state_dir = false;
  }
}

DevnetProcess start_devnet(std::vector<std::string> args, std::string state_dir) {
  DevnetProcess devnet;
  devnet.args = std::move(args);
  if (state_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "kordan-devnet-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    devnet.state_dir = pattern;
    // Set before launch, so that the destructor removes the folder if launch throws.
    devnet.owns_state_dir = true;
  } else {
    devnet.state_dir = state_dir;
  }
  launch(devnet);
  return devnet;
}

int stop_devnet(DevnetProcess& devnet) {
  if (devnet.pid <= 0) return -1;
  ::kill(devnet.pid, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  pid_t done = 0;
  // waitpid with WNOHANG answers 0 while the child still runs, so this polls every 10 ms until it
  // exits or the 15 seconds are over.
  while ((done = ::waitpid(devnet.pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(devnet.pid, SIGKILL);
    ::waitpid(devnet.pid, &status, 0);
    // Marks a forced kill, whatever status the second wait delivered.
    status = -1;
  }
  // Once reaped, the number may be given to another process, so it must not be signalled again. A
  // second call returns -1 at the top.
  devnet.pid = -1;
  if (devnet.output) {  // the readers end once the program's end of the pipes is closed
    if (devnet.output->out_reader.joinable()) devnet.output->out_reader.join();
    if (devnet.output->err_reader.joinable()) devnet.output->err_reader.join();
  }
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The state folder survives because stopping does not touch it. The output record is replaced, so
// text from the earlier run is no longer available afterwards.
void restart_devnet(DevnetProcess& devnet) {
  stop_devnet(devnet);
  devnet.url.clear();
  devnet.ca_path.clear();
  launch(devnet);
}

std::string devnet_stdout(const DevnetProcess& devnet) {
  if (!devnet.output) return "";
  // A reader may be appending right now, so the text is copied under the lock.
  std::lock_guard lock(devnet.output->mutex);
  return devnet.output->out;
}

std::string devnet_stderr(const DevnetProcess& devnet) {
  if (!devnet.output) return "";
  std::lock_guard lock(devnet.output->mutex);
  return devnet.output->err;
}

void set_fault(const DevnetProcess& devnet, const std::string& name, bool on,
               const std::string& path) {
  nlohmann::json body = {{"name", name}, {"on", on}, {"path", path}};
  control_request(devnet, "/devnet/faults", body.dump());
}

nlohmann::json make_block(const DevnetProcess& devnet) {
  return nlohmann::json::parse(control_request(devnet, "/devnet/block", "{}")->body);
}

std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace devnet_testing
