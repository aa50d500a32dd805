// kordan-devnet: a local KRDN node over HTTPS that checks shares, signatures and transfers.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "devnet/certificates.h"
#include "devnet/faults.h"
#include "net/http_server.h"
#include "devnet/node.h"
#include "devnet/options.h"
#include "devnet/server.h"
#include "devnet/state_folder.h"
#include "version/build_version.h"

namespace {

std::string url_host(const std::string& listen_host) {
  if (listen_host == "0.0.0.0" || listen_host.empty()) return "127.0.0.1";
  if (listen_host == "::") return "[::1]";
  if (listen_host.find(':') != std::string::npos) return "[" + listen_host + "]";
  return listen_host;
}

// Makes blocks on a quiet chain until shutdown. A failure that repeats is reported once.
void maintain(Node& node, ShutdownSignal& shutdown) {
  std::string last_failure;
  do {
    try {
      make_block_if_quiet(node, unix_now());
      last_failure.clear();
    } catch (const std::exception& e) {
      if (e.what() != last_failure) std::fprintf(stderr, "kordan-devnet: %s\n", e.what());
      last_failure = e.what();
    }
  } while (shutdown.sleep_for(0.2));
}

int run(const DevnetOptions& options) {
  std::string requested = options.state_dir.empty() ? default_state_dir() : options.state_dir;
  std::string state_dir = prepare_state_folder(requested);
  if (std::filesystem::path(state_dir).parent_path() == std::filesystem::absolute(requested)) {
    std::fprintf(stderr, "kordan-devnet: %s holds other files; the devnet keeps its own in %s\n",
                 requested.c_str(), state_dir.c_str());
  }
  Node node;
  open_node(node, options, state_dir);
  CertificateFiles certificates = ensure_certificates(state_dir);
  FaultSwitches faults;
  for (const auto& fault : options.faults)
    faults.set(fault_from_name(fault.name), true, fault.path);

  // The first share of an epoch should not wait for its ROM.
  Job job = current_job(node, options.pool_address.empty()
                                  ? std::nullopt
                                  : std::optional<std::string>(options.pool_address));
  epoch_rom(node.roms, job.payload.index, job.payload.dataset_cycle);

  HttpServer server(certificates.server_cert, certificates.server_key);
  server.set_tcp_nodelay(true);  // small answers should not wait for delayed acknowledgements
  ShutdownSignal shutdown;
  DevnetCounters counters;
  install_routes(server, node, faults, shutdown, counters);

  int port = options.listen_port;
  if (port == 0) {
    port = server.bind_to_any_port(options.listen_host);
  } else if (!server.bind_to_port(options.listen_host, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + options.listen_host + ":" +
                             std::to_string(options.listen_port));
  }

  // Signals are taken by sigwait below, never by whichever thread happens to run.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // The socket listens already: clients that connect now wait in its queue until the server
  // runs. The two lines come before anything else that may print (blocks, faults).
  std::printf("url: https://%s:%d\nca: %s\n", url_host(options.listen_host).c_str(), port,
              certificates.ca_cert.c_str());
  std::fflush(stdout);
  std::thread serving([&] { server.listen_after_bind(); });
  std::thread maintenance([&] { maintain(node, shutdown); });
  // A signal before the loop runs must still stop it.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  int signal_number = 0;
  sigwait(&signals, &signal_number);
  std::fprintf(stderr, "kordan-devnet: %s, saving and stopping\n",
               signal_number == SIGINT ? "SIGINT" : "SIGTERM");
  shutdown.trigger();
  server.stop();
  server.close_connections();  // a slow or idle client must not hold the exit
  serving.join();
  maintenance.join();
  return 0;  // everything taken is on disk already
}

}  // namespace

int main(int argc, char** argv) {
  DevnetOptions options;
  try {
    options = parse_devnet_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "kordan-devnet: %s\n\n", e.what());
    std::fputs(kDevnetUsage, stderr);
    return 2;
  }
  if (options.version) {
    std::puts(build_version::version_line("kordan-devnet").c_str());
    return 0;
  }
  if (options.help) {
    std::fputs(kDevnetUsage, stdout);
    return 0;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-devnet: %s\n", e.what());
    return 1;
  }
}
