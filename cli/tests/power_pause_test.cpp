// kordan-cli mine --pause-on-battery end to end: a power-supply folder laid out as the kernel's
// switches between mains and battery under a miner mining against a real kordan-devnet, and its
// /summary says what it does and why.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 reports std::regex's internal std::function as "may be used uninitialized", a
// known false positive inside libstdc++'s <regex>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>
#include <signal.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "cli/tests/cli_process.h"
#include "cli/tests/miner_setup.h"
#include "devnet/testing/devnet_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A folder laid out as /sys/class/power_supply with a mains supply and a battery.
struct PowerSupplies {
  explicit PowerSupplies(const fs::path& folder) : dir(folder) {
    fs::create_directories(dir / "AC");
    fs::create_directories(dir / "BAT0");
    write("AC/type", "Mains");
    write("BAT0/type", "Battery");
    write("BAT0/present", "1");
    on_mains();
  }
  void on_mains() {
    write("AC/online", "1");
    write("BAT0/status", "Charging");
  }
  void on_battery() {
    write("AC/online", "0");
    write("BAT0/status", "Discharging");
  }
  // Written beside and renamed, as the kernel's files never show half a value.
  void write(const std::string& name, const std::string& text) {
    const fs::path target = dir / name;
    std::ofstream(target.string() + ".new") << text << "\n";
    fs::rename(target.string() + ".new", target);
  }
  fs::path dir;
};

int monitor_port(CliProcess& cli) {
  std::regex printed(R"(monitoring at http://[^ ]*:([0-9]+) )");
  if (!cli.wait_for(printed, 30s)) return -1;
  std::smatch m;
  const std::string out = cli.out();
  std::regex_search(out, m, printed);
  return std::stoi(m[1]);
}

nlohmann::json summary(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  auto answer = client.Get("/summary");
  if (!answer || answer->status != 200) return nlohmann::json::object();
  return nlohmann::json::parse(answer->body);
}

// Polls /summary until `holds` says yes; the seconds it took, or nothing after `limit`.
std::optional<double> seconds_until(int port,
                                    const std::function<bool(const nlohmann::json&)>& holds,
                                    std::chrono::seconds limit) {
  const auto start = Clock::now();
  while (Clock::now() - start < limit) {
    const nlohmann::json s = summary(port);
    if (!s.empty() && holds(s)) return std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// A run is going and has its job. (Hashing is counted in large steps, too slow to watch here.)
bool mining(const nlohmann::json& s) { return s.value("state", "") == "connected"; }
bool paused(const nlohmann::json& s) {
  return s.value("status", "") == "paused: on battery" &&
         s.value("state", "") == "paused_on_battery";
}

TEST(CliPowerPause, PausesOnBatteryResumesOnMainsAndMinesOnWithoutTheOption) {
  auto devnet =
      devnet_testing::start_devnet({"--difficulty", "2000000000", "--block-interval", "0"});
  MinerSetup setup;
  PowerSupplies power(fs::path(setup.dir) / "power_supply");
  const std::map<std::string, std::string> environment = {
      {"KORDAN_EXTRA_CA_FILE", devnet.ca_path}, {"KORDAN_POWER_SUPPLY_DIR", power.dir.string()}};
  const auto miner = [&](bool pause_on_battery) {
    std::vector<std::string> args = {"mine",
                                     "--wallet",
                                     "miner",
                                     "--dir",
                                     setup.dir,
                                     "--nodes",
                                     devnet.url,
                                     "--threads",
                                     "1",
                                     "--http",
                                     "127.0.0.1:0",
                                     "--password-file",
                                     setup.password_file};
    if (pause_on_battery) args.push_back("--pause-on-battery");
    return std::make_unique<CliProcess>(args, environment);
  };
  auto pausing = miner(true);
  auto plain = miner(false);
  const int pausing_port = monitor_port(*pausing);
  const int plain_port = monitor_port(*plain);
  ASSERT_GT(pausing_port, 0) << pausing->out() << pausing->err();
  ASSERT_GT(plain_port, 0) << plain->out() << plain->err();
  ASSERT_TRUE(seconds_until(pausing_port, mining, 60s)) << pausing->out() << pausing->err();
  ASSERT_TRUE(seconds_until(plain_port, mining, 60s)) << plain->out() << plain->err();
  EXPECT_TRUE(contains(pausing->out(), "mining pauses while this machine runs on battery"))
      << pausing->out();

  power.on_battery();
  const std::optional<double> pause_seconds = seconds_until(pausing_port, paused, 30s);
  ASSERT_TRUE(pause_seconds) << pausing->out() << pausing->err();
  std::printf("paused %.1f s after the switch to battery\n", *pause_seconds);
  EXPECT_LT(*pause_seconds, 10.0);
  EXPECT_TRUE(
      pausing->wait_for(std::regex("on battery: mining paused until mains power is back"), 5s))
      << pausing->out();
  // Paused means the run was stopped, not slowed: its clock stands still.
  const double uptime_paused = summary(pausing_port).value("uptime_seconds", -1.0);
  // Meanwhile the run of the miner without the option goes on, its clock running.
  const double plain_before = summary(plain_port).value("uptime_seconds", 0.0);
  ASSERT_TRUE(seconds_until(
      plain_port,
      [&](const nlohmann::json& s) {
        return mining(s) && s.value("uptime_seconds", 0.0) > plain_before + 2;
      },
      20s))
      << plain->out();
  EXPECT_EQ(summary(pausing_port).value("uptime_seconds", -2.0), uptime_paused);
  EXPECT_TRUE(paused(summary(pausing_port)));
  EXPECT_FALSE(contains(plain->out(), "paused")) << plain->out();

  power.on_mains();
  const std::optional<double> resume_seconds = seconds_until(pausing_port, mining, 30s);
  ASSERT_TRUE(resume_seconds) << pausing->out() << pausing->err();
  std::printf("mining again %.1f s after the switch to mains\n", *resume_seconds);
  EXPECT_LT(*resume_seconds, 10.0);
  EXPECT_TRUE(pausing->wait_for(std::regex("on mains power again: mining"), 5s)) << pausing->out();

  EXPECT_EQ(pausing->signal_and_wait(SIGINT), 0) << pausing->out() << pausing->err();
  EXPECT_EQ(plain->signal_and_wait(SIGINT), 0) << plain->out() << plain->err();
}

// Started on battery, the miner holds its first run until mains power comes.
TEST(CliPowerPause, StartedOnBatteryWaitsForMains) {
  auto devnet =
      devnet_testing::start_devnet({"--difficulty", "2000000000", "--block-interval", "0"});
  MinerSetup setup;
  PowerSupplies power(fs::path(setup.dir) / "power_supply");
  power.on_battery();
  CliProcess cli(
      {"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", devnet.url, "--threads", "1",
       "--http", "127.0.0.1:0", "--password-file", setup.password_file, "--pause-on-battery"},
      {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}, {"KORDAN_POWER_SUPPLY_DIR", power.dir.string()}});
  const int port = monitor_port(cli);
  ASSERT_GT(port, 0) << cli.out() << cli.err();
  ASSERT_TRUE(seconds_until(port, paused, 10s)) << cli.out() << cli.err();
  EXPECT_EQ(summary(port).value("attempts", 1ull), 0u);
  power.on_mains();
  const std::optional<double> start_seconds = seconds_until(port, mining, 30s);
  ASSERT_TRUE(start_seconds) << cli.out() << cli.err();
  EXPECT_LT(*start_seconds, 10.0);
  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out() << cli.err();
}

}  // namespace
