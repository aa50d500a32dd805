/*
 * Turns the words of the command line into a DevnetOptions, in two passes. The first looks only
 * for help and version and ends the parse when it finds one; the second takes the words in pairs,
 * an option and its value, and throws at the first bad one. The helpers above the parser convert a
 * value and word the complaint about it. Options not given keep the defaults of the struct; a
 * repeated --fund or --fault adds an entry, while a repeat of another option replaces its earlier
 * value.
 */
#include "devnet/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "wallet/keys.h"
#include "devnet/faults.h"

// The defaults quoted here are plain text, not taken from DevnetOptions: a default changed there
// must be changed here too.
const char* const kDevnetUsage =
    "usage: kordan-devnet [options]\n"
    "\n"
    "  --listen HOST:PORT          address to serve HTTPS on (default 127.0.0.1:0, 0 picks a free "
    "port)\n"
    "  --state DIR                 chain, keys and certificates (default ~/.kordanchain/devnet)\n"
    "  --difficulty D              expected hashes per solution, fixed (default: solo blocks\n"
    "                              start at 20000 and follow --block-seconds; pool shares 20000)\n"
    "  --block-seconds S           solo: the block interval the difficulty aims at (default 10)\n"
    "  --pool ADDRESS              act as a pool paying blocks to ADDRESS\n"
    "  --shares-per-block N        pool: every Nth accepted share closes a block (default 4)\n"
    "  --peers URL,...             node URLs advertised in /status\n"
    "  --block-interval SECONDS    make a block after this long without one (default 30, 0 never)\n"
    "  --dataset-cycle N           dataset cycle of the jobs (default 1)\n"
    "  --fund ADDRESS:AMOUNT       genesis balance of a new chain (repeatable)\n"
    "  --fault NAME[:PATH]         switch a fault on from the start (repeatable); names:\n"
    "                              http_500 stall malformed_json oversize_body no_target\n"
    "                              no_work pool_address_changed new_tip\n"
    "  --stall-seconds S           how long the stall fault holds an answer back (default 8)\n"
    "  --help                      this text\n"
    "  --version                   the version and the commit this program was built from\n"
    "\n"
    "Prints \"url: https://HOST:PORT\" and \"ca: PATH\" once it serves; SIGINT or SIGTERM saves "
    "and exits.\n"
    "Faults can be switched while running: POST /devnet/faults {\"name\":..., \"on\":true, "
    "\"path\":\"/work\"}\n"
    "(loopback clients only).\n";

namespace {

// Both bounds are allowed values. from_chars stops at the first character that does not fit, so
// the test of `end` is what refuses "10s"; a number beyond int64_t comes back as an error in `ec`,
// not wrapped round.
int64_t parse_int(const std::string& flag, const std::string& text, int64_t min, int64_t max) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw std::invalid_argument(flag + " needs a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max) + ", not \"" + text + "\"");
  }
  return value;
}

double parse_number(const std::string& flag, const std::string& text, double min) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", and a NaN would pass `value < min` because that
  // comparison is false for it, so finiteness is tested on its own.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < min) {
    throw std::invalid_argument(flag + " needs a number of at least " + std::to_string(min) +
                                ", not \"" + text + "\"");
  }
  return value;
}

// A genesis balance: a whole number of units, and all of them together at most kMaxUnits, so that
// no balance of the chain can ever overflow.
Units parse_fund(const std::string& text, Units funded_before) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  std::optional<Units> units;
  // `units` stays empty unless the whole text was a number, so the one check below covers bad text
  // and negative amounts alike.
  if (ec == std::errc() && end == text.data() + text.size()) units = to_units(value);
  if (!units || *units < 0) {
    throw std::invalid_argument(
        "--fund needs an amount from 0 to 10000000000 KRDN with at most 8 decimals, not \"" + text +
        "\"");
  }
  // Subtracting cannot overflow, because the earlier amounts passed this same check and
  // funded_before is at most kMaxUnits. With 6000000000 KRDN funded, 4000000000 more is taken and
  // 4000000001 is not.
  if (*units > kMaxUnits - funded_before)
    throw std::invalid_argument("--fund amounts together exceed 10000000000 KRDN");
  return *units;
}

void parse_listen(const std::string& text, DevnetOptions& options) {
  // The last colon separates the port, so a host may hold colons itself: "::1:8080" gives "::1"
  // and 8080. An empty port is refused by parse_int, which finds no digits.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw std::invalid_argument("--listen needs HOST:PORT, for example 127.0.0.1:0, not \"" + text +
                                "\"");
  }
  options.listen_host = text.substr(0, colon);
  options.listen_port =
      static_cast<int>(parse_int("--listen port", text.substr(colon + 1), 0, 65535));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty pieces are dropped: "a,,b," gives "a" and "b". Setting `start` one past the end of the
  // text is what ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

DevnetOptions parse_devnet_options(const std::vector<std::string>& argv) {
  DevnetOptions options;
  Units funded = 0;  // all --fund amounts so far
  for (const std::string& word : argv) {
    options.help = options.help || word == "--help" || word == "-h";
    options.version = options.version || word == "--version";
  }
  if (options.help || options.version) return options;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    // After "--state a b" the word "b" stands where an option is due and is refused here.
    if (flag.rfind("--", 0) != 0)
      throw std::invalid_argument("unexpected argument \"" + flag + "\"");
    if (i + 1 >= argv.size()) throw std::invalid_argument(flag + " needs a value");
    // The value is taken as it stands, whatever it begins with, so "--dataset-cycle -5" works; the
    // loop's own ++i then moves on to the next option.
    const std::string& value = argv[++i];
    if (flag == "--listen") {
      parse_listen(value, options);
    } else if (flag == "--state") {
      options.state_dir = value;
    } else if (flag == "--difficulty") {
      options.difficulty = parse_int(flag, value, 1, INT64_MAX);
      // Needed beside the number: "--difficulty 20000" equals the default, yet must keep the
      // difficulty fixed.
      options.retarget = false;
    } else if (flag == "--block-seconds") {
      // Has to be above zero: next_difficulty caps each interval at four times this value, so with
      // 0 the measured time would be 0 and the difficulty would never move.
      options.block_seconds = parse_number(flag, value, 0.001);
    } else if (flag == "--pool") {
      // pool_payee passes this address on without another check, so a malformed one has to stop
      // the program here.
      if (!is_valid_address(value)) {
        throw std::invalid_argument(
            "--pool needs a KRDN address (KRD and 40 lower-case hex digits), not \"" + value +
            "\"");
      }
      options.pool_address = value;
    } else if (flag == "--shares-per-block") {
      options.shares_per_block = parse_int(flag, value, 1, 1000000);
    } else if (flag == "--peers") {
      options.peers = split(value, ',');
    } else if (flag == "--block-interval") {
      options.block_interval = parse_number(flag, value, 0);
    } else if (flag == "--dataset-cycle") {
      options.dataset_cycle = parse_int(flag, value, INT64_MIN, INT64_MAX);
    } else if (flag == "--fund") {
      auto colon = value.find(':');
      std::string address = value.substr(0, colon);
      if (colon == std::string::npos || !is_valid_address(address)) {
        throw std::invalid_argument("--fund needs ADDRESS:AMOUNT with a KRDN address, not \"" +
                                    value + "\"");
      }
      // parse_fund gets the total before this entry, and `funded` grows only once the entry is in.
      // Two entries for one address stay separate in the list.
      options.funds.push_back({address, parse_fund(value.substr(colon + 1), funded)});
      funded += options.funds.back().amount;
    } else if (flag == "--fault") {
      // "stall:/work" limits the fault to /work, while "stall" alone leaves the path empty. Only
      // the name is checked here, not the path.
      auto colon = value.find(':');
      FaultSetting fault{value.substr(0, colon),
                         colon == std::string::npos ? "" : value.substr(colon + 1)};
      if (!is_fault_name(fault.name))
        throw std::invalid_argument("--fault: unknown fault \"" + fault.name + "\"");
      options.faults.push_back(fault);
    } else if (flag == "--stall-seconds") {
      options.stall_seconds = parse_number(flag, value, 0);
    } else {
      throw std::invalid_argument("unknown option " + flag);
    }
  }
  return options;
}

std::string default_state_dir() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; otherwise the folder would land at the root of the file system.
  if (home == nullptr || *home == '\0') return "kordan-devnet-state";
  return std::string(home) + "/.kordanchain/devnet";
}
