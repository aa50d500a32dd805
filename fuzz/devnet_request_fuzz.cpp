// The devnet's request bodies, as its routes hand them on: POST /submit_work, POST
// /submit_transfer and POST /devnet/faults. Input: the path on the first line, the body after it.
// A body that is not JSON is answered 400 by the route; a body that is not a submission or a
// transfer throws std::invalid_argument (400 too). Anything else escaping would be a 500.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "devnet/faults.h"
#include "devnet/node.h"
#include "fuzz/fuzz_support.h"

namespace {

using nlohmann::json;

// The funded account of the seeds' transfer bodies.
const char* const kFundedAddress = "KRD2f679d2620d784ea0b7758a8fab778a71938451e";

struct Devnet {
  std::filesystem::path state_dir;
  Node node;
  FaultSwitches faults;
  Ledger genesis;
};

Devnet& devnet() {
  static Devnet* instance = [] {
    auto* d = new Devnet;
    char pattern[] = "/tmp/kordan-fuzz-devnet-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fuzz::fail("no private temporary folder");
    d->state_dir = pattern;
    DevnetOptions options;
    options.difficulty = 1;
    options.funds = {{kFundedAddress, 1000 * kUnitsPerKrdn}};
    open_node(d->node, options, d->state_dir.string());
    (void)current_job(d->node, std::nullopt);  // a job for shares to match
    d->genesis = d->node.ledger;
    std::atexit([] { std::filesystem::remove_all(devnet().state_dir); });
    return d;
  }();
  return *instance;
}

// What the routes answer 400 "the body is not JSON" for (devnet/server.cpp).
std::optional<json> parse_body(const std::string& body) {
  try {
    return json::parse(body);
  } catch (const json::parse_error&) {
    return std::nullopt;
  } catch (const json::out_of_range&) {  // a number beyond a double
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)devnet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Devnet& d = devnet();
  const auto [path, body] = fuzz::first_line_and_rest(data, size);
  if (path == "/submit_work") {
    const auto request = parse_body(body);
    if (!request) return 0;
    try {
      (void)verdict_json(judge_share(d.node, *request)).dump();
    } catch (const std::invalid_argument&) {
    }
  } else if (path == "/submit_transfer") {
    const auto request = parse_body(body);
    if (!request) return 0;
    try {
      (void)accept_transfer(d.node, *request);
    } catch (const std::invalid_argument&) {
    }
    // Each input starts from the same chain.
    std::lock_guard lock(d.node.mutex);
    d.node.ledger = d.genesis;
  } else if (path == "/devnet/faults") {
    try {
      (void)apply_fault_request(d.faults, body);
    } catch (const json::exception&) {
    } catch (const std::invalid_argument&) {  // an unknown fault name
    }
    (void)d.faults.to_json().dump();
  }
  return 0;
}
