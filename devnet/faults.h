// Fault switches: ways the node can misbehave on purpose so that clients can be tested against it.
// Each switch is on or off, optionally only for one endpoint path, and can change while serving.
#pragma once
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

enum class Fault {
  http_500,              // answer HTTP 500 with the body "busy"
  stall,                 // hold the answer back for stall_seconds, past the client's time limit
  malformed_json,        // answer 200 with a body that is not JSON
  oversize_body,         // answer 200 with a valid JSON body of 8 MiB + 1 byte
  no_target,             // /work leaves "target" out
  no_work,               // /work answers {"available": false}
  pool_address_changed,  // pool jobs name another payout address
  new_tip,               // /status reports a tip that no job builds on
};
constexpr int kFaultCount = 8;

bool is_fault_name(const std::string& name);
Fault fault_from_name(const std::string& name);  // throws std::invalid_argument for an unknown name
const char* fault_name(Fault fault);

struct FaultSwitches {
  struct Switch {
    bool on = false;
    std::string path;  // only requests whose path begins with it; empty: every endpoint
  };
  mutable std::mutex mutex;
  Switch switches[kFaultCount];

  void set(Fault fault, bool on, const std::string& path = "");
  // True when the fault is on for this request path.
  bool active(Fault fault, const std::string& request_path) const;
  // {"http_500": {"on": false, "path": ""}, ...}
  nlohmann::json to_json() const;
};

struct FaultChange {
  Fault fault;
  bool on = false;
};

// Applies a POST /devnet/faults body, {"name": ..., "on": true|false, "path": ...} ("path"
// optional), to `faults` and says what changed. A body that is not JSON, an unknown name or a
// member of the wrong type throws (the JSON library's errors, std::invalid_argument) and changes
// nothing.
FaultChange apply_fault_request(FaultSwitches& faults, const std::string& body);
