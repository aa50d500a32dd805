// kordan-cli mine: the mining engine without a window. Unlocks a wallet, checks the hash, mines
// until Ctrl-C (or SIGTERM), printing a live line every few seconds and a summary at the end.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/hash_rate_history.h"
#include "cli/mine_host.h"
#include "cli/mine_monitor.h"
#include "cli/number_text.h"
#include "cli/proxy_option.h"
#include "cli/password.h"
#include "cli/wallet_dir.h"
#include "hash/kordanx.h"
#include "hash/hash_paths.h"
#include "mining/engine.h"
#include "mining/thread_count.h"
#include "mining/idle_run.h"
#include "mining/battery_pause.h"
#include "net/printable_text.h"
#include "net/trust_roots.h"
#include "platform/idle_time.h"
#include "platform/power_source.h"
#include "version/build_version.h"
#include "wallet/wallet.h"

namespace {

// Measured in the engine's elapsed seconds, not in passes of the main loop, so the shorter wait of
// --when-idle does not make live lines more frequent.
constexpr double kLiveLineSeconds = 5.0;
// With --when-idle the idle time is read this often, so mining stops well within a second of
// the user's return.
constexpr int kIdleCheckMs = 250;

struct MineSettings {
  std::string wallet_name;
  std::string dir;
  std::vector<std::string> nodes;
  int threads = 1;
  std::optional<MonitorSettings> monitor;  // --http
  int when_idle_minutes = 0;               // 0: mine at once and all the time
  bool pause_on_battery = false;           // --pause-on-battery
  std::string proxy_line;                  // which proxy is in effect; "" for none
};

// "https://a, https://b,,": the pieces between commas, blanks around them trimmed, empty ones
// dropped.
std::vector<std::string> split_nodes(const std::string& text) {
  std::vector<std::string> nodes;
  size_t start = 0;
  // The "<=" allows a last pass over an empty tail, and min() turns "no comma left" into the end
  // of the text. For "a,b" (size 3) the pieces start at 0 and 2; start then becomes 4 and the loop
  // ends.
  while (start <= text.size()) {
    size_t comma = std::min(text.find(',', start), text.size());
    std::string piece = text.substr(start, comma - start);
    size_t first = piece.find_first_not_of(" \t");
    size_t last = piece.find_last_not_of(" \t");
    if (first != std::string::npos) nodes.push_back(piece.substr(first, last - first + 1));
    start = comma + 1;
  }
  return nodes;
}

// Reports a problem by throwing, which cmd_mine turns into exit code 2 before the wallet is
// touched. The proxy is applied last, after the other options have been accepted.
MineSettings parse_settings(const Args& args) {
  // An option missing from this list is refused before it is read. One that takes no value must
  // also be in the flags given to parse_args, or it would swallow the next word.
  static const std::vector<std::string> kKnown = {
      "wallet",    "dir",  "nodes",      "threads",       "password-file", "password",
      "when-idle", "http", "http-token", "http-tls-cert", "http-tls-key",  "pause-on-battery",
      "proxy"};
  for (const auto& [name, value] : args.options) {
    if (std::find(kKnown.begin(), kKnown.end(), name) == kKnown.end()) {
      throw std::invalid_argument("unknown option --" + name);
    }
  }
  if (!args.positional.empty())
    throw std::invalid_argument("unexpected argument \"" + args.positional[0] + "\"");

  MineSettings settings;
  settings.wallet_name = args.option("wallet").value_or("");
  if (settings.wallet_name.empty()) throw std::invalid_argument("--wallet NAME is required");
  settings.dir = wallet_dir(args);
  settings.nodes = split_nodes(args.option("nodes").value_or(""));
  if (settings.nodes.empty()) throw std::invalid_argument("--nodes URL[,URL...] is required");
  for (const std::string& node : settings.nodes) {
    if (node.rfind("https://", 0) != 0) {
      throw std::invalid_argument("node \"" + node + "\" must be an https:// base URL");
    }
  }
  settings.threads =
      static_cast<int>(args.int_option("threads", default_mining_threads(), 1, 1024));
  settings.monitor = monitor_settings(args);
  // The lower bound of 1 keeps 0 free to mean "not given". The fallback of 10 is not reached,
  // since the option is known to be present here.
  if (args.option("when-idle"))
    settings.when_idle_minutes = static_cast<int>(args.int_option("when-idle", 10, 1, 24 * 60));
  settings.pause_on_battery = args.option("pause-on-battery").has_value();
  settings.proxy_line = apply_proxy_option(args);
  return settings;
}

std::string live_line(const MiningSnapshot& s, const HashRateHistory& history) {
  char head[64];
  std::snprintf(head, sizeof head, "[%6.0fs] ", s.elapsed_seconds);
  std::string line = head;
  line += hash_rate_text(history.rate_over(10)) + " 10s, " + hash_rate_text(history.rate_over(60)) +
          " 60s, " + hash_rate_text(history.rate_over(15 * 60)) + " 15m";
  line += " | attempts " + with_thousands(static_cast<double>(s.attempts));
  // What the solutions came to, refusals included: found = accepted + stale + rejected + the
  // few failed, dropped or still on their way (in the summary).
  line += " | found " + std::to_string(s.solutions_found) + ": " +
          std::to_string(s.accepted_shares) + " accepted, " + std::to_string(s.solutions_stale) +
          " stale, " + std::to_string(s.rejected_shares) + " rejected | blocks " +
          std::to_string(s.blocks_found);
  // The status and node can come from a node (errors it caused, peers it named).
  line += " | " + printable_text(s.status);
  if (!s.status_reason.empty()) line += " (" + s.status_reason + ")";
  if (!s.node.empty()) line += " @ " + printable_text(s.node);
  if (!s.last_event.empty()) line += " | " + printable_text(s.last_event);
  if (s.has_work) {
    char hit[160];
    // snprintf cuts the text to 159 characters plus the terminator, so a long source name from a
    // node shortens the line instead of overrunning the buffer.
    std::snprintf(hit, sizeof hit, " | block #%lld %s, hit %s %.6f MHz",
                  static_cast<long long>(s.block_index), s.pool_mode ? "(pool)" : "(solo)",
                  printable_text(s.hit.source_name).c_str(), s.hit.freq_mhz);
    line += hit;
  }
  return line;
}

// The caller measures `seconds` from before the first run, so idle waits and battery pauses count
// in the average: 6,000 attempts over 120 s give 50 per second, even if half of that time was
// paused. Zero seconds gives a rate of 0 instead of a division by zero.
void print_summary(const MiningSnapshot& s, double seconds) {
  std::printf("stopped after %.0f s; all mining threads have ended\n", seconds);
  std::printf(
      "  attempts          %s  (%s on average)\n",
      with_thousands(static_cast<double>(s.attempts)).c_str(),
      hash_rate_text(seconds > 0 ? static_cast<double>(s.attempts) / seconds : 0.0).c_str());
  using Count = unsigned long long;
  std::printf("  solutions found   %llu\n", static_cast<Count>(s.solutions_found));
  std::printf("  accepted shares   %llu\n", static_cast<Count>(s.accepted_shares));
  std::printf("  stale solutions   %llu  (their job had moved on before the node took them)\n",
              static_cast<Count>(s.solutions_stale));
  std::printf("  rejected shares   %llu\n", static_cast<Count>(s.rejected_shares));
  std::printf("  failed, dropped   %llu, %llu\n", static_cast<Count>(s.submit_failures),
              static_cast<Count>(s.solutions_dropped));
  std::printf("  blocks found      %llu\n", static_cast<Count>(s.blocks_found));
  std::printf("  last status       %s\n", printable_text(s.status).c_str());
  if (!s.last_event.empty())
    std::printf("  last event        %s\n", printable_text(s.last_event).c_str());
}

// The figures the monitoring endpoint serves, from this second's snapshot and the histories.
MineFigures figures_of(const MiningSnapshot& s, const MineSettings& settings,
                       const std::string& address, const HashRateHistory& history,
                       const std::vector<HashRateHistory>& thread_histories) {
  // Copies everything it needs, so the result stays valid while the main loop goes on changing the
  // histories. thread_rates follows the order of thread_histories, whose entry k is fed from
  // worker_attempts[k].
  MineFigures f;
  f.version = build_version::text();
  f.hash_path = process_hash_path().name;
  f.threads = settings.threads;
  f.address = address;
  f.uptime_seconds = s.elapsed_seconds;
  f.rates = rates_of(history);
  for (const HashRateHistory& one : thread_histories) f.thread_rates.push_back(rates_of(one));
  f.thread_attempts = s.worker_attempts;
  f.snapshot = s;
  return f;
}

}  // namespace

// Runs in stages: options, self-test, wallet, engine, monitor, then a loop that ends in one shared
// shutdown. Returns 2 when the options, extra roots, idle time or password cannot be had; 1 when
// the self-test, wallet, engine start or monitor fails or a run ends by itself; and 0 after a stop
// request or the end of the desktop session.
int cmd_mine(const Args& args) {
  MineSettings settings;
  std::string password;
  // Holds a value only with --when-idle; from here on its presence, not the minutes, decides
  // whether mining waits for idle time.
  std::optional<platform::IdleTime> idle;
  try {
    settings = parse_settings(args);
    trust_roots::check_extra_roots();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-cli mine: %s\n", e.what());
    return 2;
  }
  if (settings.when_idle_minutes > 0) {
    try {
      idle.emplace();
    } catch (const std::exception& e) {
      std::fprintf(stderr,
                   "kordan-cli mine: --when-idle needs the idle time of a desktop session, and "
                   "there is none here: %s\n",
                   e.what());
      return 2;
    }
  }
  if (auto extra = trust_roots::extra_roots_in_effect()) {
    std::printf(
        "WARNING: also trusting the certificate authorities in %s (KORDAN_EXTRA_CA_FILE); "
        "meant for private test networks only\n",
        extra->c_str());
  }

  if (!selftest_passes_isolated()) {
    std::fprintf(stderr,
                 "kordan-cli mine: KordanX self-test FAILED: this build computes wrong hashes; not "
                 "mining\n");
    return 1;
  }

  // Looks for the wallet file before the password is asked for, so a mistyped wallet name fails
  // without a prompt.
  try {
    check_wallet_folder(settings.dir);
    existing_wallet_path(settings.dir, settings.wallet_name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-cli mine: %s\n", e.what());
    return 1;
  }
  try {
    password = wallet_password(args, "Password for wallet '" + settings.wallet_name + "': ");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-cli mine: %s\n", e.what());
    return 2;
  }
  Wallet wallet;
  WipedAtExit wiped{password};
  try {
    wallet = load_wallet(settings.dir, settings.wallet_name, password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-cli mine: cannot unlock wallet '%s': %s\n",
                 settings.wallet_name.c_str(), printable_text(e.what()).c_str());
    return 1;
  }
  // Later restarts after idle or battery pauses reuse the unlocked wallet, so the password need
  // not stay in memory for the length of the run.
  wipe(password);

  // Has to come before the first engine.start, so that the mining threads leave Ctrl-C to the main
  // thread, which acts on it in wait_for_stop_request.
  hold_stop_requests();

  std::string node_list;
  for (const std::string& node : settings.nodes)
    node_list += (node_list.empty() ? "" : ", ") + node;
  std::printf("mining for %s on %d thread%s via %s; Ctrl-C stops\n", wallet.address.c_str(),
              settings.threads, settings.threads == 1 ? "" : "s", node_list.c_str());
  if (!settings.proxy_line.empty()) std::printf("%s\n", settings.proxy_line.c_str());
  if (settings.pause_on_battery)
    std::printf("mining pauses while this machine runs on battery (--pause-on-battery)\n");
  std::fflush(stdout);

  MiningEngine engine;
  auto started = std::chrono::steady_clock::now();
  HashRateHistory history;
  std::vector<HashRateHistory> thread_histories(static_cast<size_t>(settings.threads));
  double next_line = kLiveLineSeconds;
  // The histories and next_line count in the run's elapsed seconds, so each successful start
  // resets them. Otherwise a next_line of 605 left by a ten-minute run would silence the live
  // lines of a new run counting from zero until it too reached 605 s.
  const auto start_engine = [&] {
    try {
      engine.start(wallet, wallet.address, wallet.public_key_hex, settings.nodes, settings.threads);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kordan-cli mine: cannot start mining: %s\n", e.what());
      return false;
    }
    history = HashRateHistory{};
    for (auto& thread_history : thread_histories) thread_history = HashRateHistory{};
    next_line = kLiveLineSeconds;
    return true;
  };
  // A run is going (started here and not stopped here); one that ends by itself failed.
  bool run_going = false;
  BatteryPause battery;
  // Without --pause-on-battery the power source is not even read. Only a definite `battery` answer
  // counts; any other one lets mining go on.
  const auto on_battery = [&] {
    return settings.pause_on_battery && platform::power_source() == platform::PowerSource::battery;
  };
  const auto say = [](const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
  };
  // Starts a run, or holds it while on battery. False when it could not start.
  const auto start_run = [&] {
    // A held run returns true although nothing is mining: callers take false as a reason to exit,
    // and run_going stays false to tell the two apart.
    if (on_battery()) {
      battery.holding = true;
      say("on battery: mining paused until mains power is back");
      return true;
    }
    run_going = start_engine();
    return run_going;
  };
  const auto stop_run = [&] {
    engine.stop();
    // run_going is cleared together with the stop; left true, the next pass of the loop would take
    // the stopped engine for a failed run.
    run_going = false;
  };
  // The engine's figures, with the hold's status while a run is held.
  const auto current_snapshot = [&] {
    MiningSnapshot s = engine.snapshot();
    if (battery.holding) s.status = kStatusPausedOnBattery;
    return s;
  };
  // Without --when-idle the first run starts here; with it, nothing starts until the idle step in
  // the loop asks for it.
  if (!idle && !start_run()) return 1;
  if (idle) {
    const std::uint64_t threshold = idle_threshold_ms(settings.when_idle_minutes);
    std::printf("mining only while %s is idle for %llu s; it stops at the first input\n",
                idle->session_name().c_str(), static_cast<unsigned long long>(threshold / 1000));
    std::fflush(stdout);
  }

  // Started after the stop signals are held, so its threads leave them to the main thread, and
  // after the engine, so that its first figures are the run's.
  std::unique_ptr<MineMonitor> monitor;
  if (settings.monitor) {
    try {
      monitor = std::make_unique<MineMonitor>(*settings.monitor);
      // Serves figures from the first request on, before the first second has passed.
      monitor->publish(
          figures_of(current_snapshot(), settings, wallet.address, history, thread_histories));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kordan-cli mine: %s\n", e.what());
      // The engine may already be mining at this point, so it is stopped before the early return,
      // which bypasses the shutdown after the loop.
      engine.stop();
      return 1;
    }
    std::printf("monitoring at %s (GET /summary, GET /metrics)%s\n", monitor->url().c_str(),
                settings.monitor->token.empty() ? "" : "; requests need the bearer token");
    if (!settings.monitor->loopback && settings.monitor->tls_cert.empty()) {
      std::printf(
          "WARNING: --http %s is plain HTTP: the token and the figures cross the network "
          "readable; give --http-tls-cert and --http-tls-key to encrypt them\n",
          monitor->url().c_str());
    }
    std::fflush(stdout);
  }

  IdleRun idle_run;
  bool stopped_by_error = false;
  // Each pass waits, looks for a failed run, applies the idle rule, then the battery rule, and
  // records figures last. The wait sets the pace: one pass a second, or about four with
  // --when-idle.
  for (;;) {
    if (wait_for_stop_request(idle ? kIdleCheckMs : 1000)) break;
    // A run of ours that ended by itself failed: reported below.
    if (run_going && !engine.running.load()) {
      stopped_by_error = true;
      break;
    }
    if (idle) {
      const std::optional<std::uint64_t> idle_ms = idle->idle_milliseconds();
      // A held run counts as going: the idle rule neither restarts it nor takes it for a failed
      // one, and the user's return ends it.
      const IdleAction action = idle_run_step(idle_run, run_going || battery.holding, idle_ms,
                                              idle_threshold_ms(settings.when_idle_minutes));
      // Leaves the loop without setting stopped_by_error, so a logout ends with exit code 0. It
      // also guards the dereference of idle_ms below.
      if (!idle_ms) {
        std::printf("the desktop session has ended; stopping\n");
        break;
      }
      if (action == IdleAction::start) {
        std::printf("idle for %llu s: mining\n", static_cast<unsigned long long>(*idle_ms / 1000));
        std::fflush(stdout);
        if (!start_run()) return 1;
      } else if (action == IdleAction::stop) {
        stop_run();
        // The run may have been held rather than going. Dropping the hold means the battery step
        // below no longer sees a held run, and the served status no longer says paused on battery.
        battery.holding = false;
        say("input seen: mining paused until the desktop is idle again");
      }
    }
    if (settings.pause_on_battery) {
      switch (battery_pause_step(battery, on_battery(), run_going)) {
        case PowerAction::pause:
          stop_run();
          say("on battery: mining paused until mains power is back");
          break;
        case PowerAction::resume:
          say("on mains power again: mining");
          // start_run reads the power source again, so a switch back to battery since the step
          // above holds the run once more instead of ending the program.
          if (!start_run()) return 1;
          break;
        case PowerAction::none:
          break;
      }
    }
    // The histories get no samples while nothing runs; they keep what the last run left until
    // start_engine clears them.
    if (!run_going) {  // nothing runs: no live line, the stopped (or held) figures served
      if (monitor)
        monitor->publish(
            figures_of(current_snapshot(), settings, wallet.address, history, thread_histories));
      continue;
    }
    MiningSnapshot s = engine.snapshot();
    // The engine can end between the check at the top of the pass and this snapshot; testing the
    // snapshot itself keeps a dead run's figures out of the histories.
    if (!s.running) {
      stopped_by_error = true;
      break;
    }
    history.add(s.elapsed_seconds, s.attempts);
    // Bounded by both sizes, since the snapshot may list fewer workers than there are histories.
    for (std::size_t k = 0; k < thread_histories.size() && k < s.worker_attempts.size(); ++k)
      thread_histories[k].add(s.elapsed_seconds, s.worker_attempts[k]);
    if (monitor)
      monitor->publish(figures_of(s, settings, wallet.address, history, thread_histories));
    if (s.elapsed_seconds >= next_line) {
      std::printf("%s\n", live_line(s, history).c_str());
      std::fflush(stdout);
      // Adding to the due time instead of to the current time keeps the schedule from drifting: a
      // line printed at 5.9 s is followed by one due at 10 s, not at 10.9 s.
      next_line += kLiveLineSeconds;
    }
  }

  std::printf("stopping...\n");
  std::fflush(stdout);
  // Stopping comes before the last snapshot so that the totals are final and the summary can say
  // the threads have ended. It is also reached when the run ended by itself.
  engine.stop();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  MiningSnapshot last = engine.snapshot();
  print_summary(last, seconds);
  // The message is the status read after engine.stop(), so it depends on stop() leaving a failed
  // run's status in place.
  if (stopped_by_error) {
    std::fprintf(stderr, "kordan-cli mine: %s\n", printable_text(last.status).c_str());
    return 1;
  }
  return 0;
}
