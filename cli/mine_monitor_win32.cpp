// The Windows build has no HTTP server library: --http is refused with the reason.
#include <stdexcept>

#include "cli/mine_monitor.h"

std::optional<MonitorSettings> monitor_settings(const Args& args) {
  for (const char* name : {"http", "http-token", "http-tls-cert", "http-tls-key"}) {
    if (args.option(name)) {
      throw std::invalid_argument(std::string("--") + name +
                                  " is not available in the Windows build of kordan-cli");
    }
  }
  return std::nullopt;
}

std::string read_token_file(const std::string&) {
  throw std::invalid_argument("--http-token is not available in the Windows build of kordan-cli");
}

struct MineMonitor::Server {};

MineMonitor::MineMonitor(const MonitorSettings&) {
  throw std::runtime_error("--http is not available in the Windows build of kordan-cli");
}
MineMonitor::~MineMonitor() = default;

const std::string& MineMonitor::url() const {
  static const std::string none;
  return none;
}

void MineMonitor::publish(const MineFigures&) {}
